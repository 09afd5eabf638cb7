#pragma once

#include <QFrame>
#include <QScrollArea>

#include <functional>

struct CatalogueRow;

// One row of the device palette: the row's name, a gap and an add button.
// A tap anywhere on the row, its add button, or Enter/Space on the row
// chooses it once.
class PaletteRow : public QFrame
{
    Q_OBJECT
public:
    PaletteRow(const CatalogueRow &row, std::function<void(const QString &)> onChoose,
               QWidget *parent = nullptr);

    static constexpr int rowHeight = 50;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose();

    QString m_json;
    std::function<void(const QString &)> m_onChoose;
};

// The device palette: the 14 catalogue rows in order, in a vertically
// scrolling list. `onChoose` gets the row's JSON text (ConfigState::callback).
QWidget *deviceboxs(std::function<void(const QString &)> onChoose, QWidget *parent = nullptr);

// The palette panel of the main screen: a scrolling grey box around the
// palette, whose content is as high as twice the window.
class PalettePanel : public QScrollArea
{
    Q_OBJECT
public:
    PalettePanel(std::function<void(const QString &)> onChoose, QWidget *parent = nullptr);
    void setWindowHeight(int height);

private:
    QWidget *m_box;
};
