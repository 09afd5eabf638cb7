#pragma once

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QString>

class QMovie;

// One element of the icon table.
struct IconInfo
{
    QString path;           // "assets/..." as stored configurations name it
    int preferredWidth = 27; // logical pixels; the height follows the image
    bool animated = false;
};

// An image of the program's resources (":/assets/...").
QPixmap assetPixmap(const QString &resourcePath);
QIcon assetIcon(const QString &resourcePath);

// The program's own icon, for its windows (the installed desktop entry has
// the same images).
QIcon appIcon();

// The icon table: 84 images, indices 0 to 83. An entry's "Icon" is an index
// into it, so its order is part of the saved files and never changes. Made
// the first time it is read; the images themselves load when first shown.
const QList<IconInfo> &iconsSWITCH();

// The index that an "Icon" text names, or -1 when it is not a decimal
// integer from 0 to 83.
int iconIndexFromText(const QString &text);

// The still image of an index (the first frame for the animated one), read
// from the resources on first use and kept; a null pixmap for a bad index.
QPixmap iconPixmap(int index);

// Shows one icon of the table inside a box of fixed or preferred size, the
// image scaled to fit and keeping its aspect ratio. The animated icon plays
// with QMovie. Nothing is read until the view is first shown.
class IconView : public QLabel
{
    Q_OBJECT
public:
    explicit IconView(int index, QWidget *parent = nullptr);

    int index() const { return m_index; }
    // True once the image (or movie) has been read.
    bool loaded() const { return m_loaded; }
    QMovie *movie() const { return m_movie; }

    // Shows the image in a box of this size when there is room, narrower
    // (down to the icon's preferred width) when the row is short of space.
    void setBox(QSize box);

    // Emits clicked(), as a tap, Enter or Space on the icon does.
    void click();

    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void load();
    void fit();

    int m_index;
    QSize m_box;
    bool m_loaded = false;
    QMovie *m_movie = nullptr;
};
