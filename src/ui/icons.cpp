/*
 * Maps icon indices to image paths and shows one such image in a clickable label. A view reads its
 * image at its first show event, and each later resize scales it again to the new size. Still
 * images come from a cache shared by the views, while an animated one gets its own movie. An index
 * outside the table becomes -1 and leaves the view blank.
 */
#include "ui/icons.h"

#include "ui/accessibility.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>

QPixmap assetPixmap(const QString &resourcePath)
{
    return QPixmap(resourcePath);
}

QIcon assetIcon(const QString &resourcePath)
{
    return QIcon(assetPixmap(resourcePath));
}

QIcon appIcon()
{
    QIcon icon;
    for (int size : {48, 128})
        icon.addPixmap(assetPixmap(QStringLiteral(":/assets/app/ixo-config-%1.png").arg(size)));
    return icon;
}

const QList<IconInfo> &iconsSWITCH()
{
    // Order fixes the indices: 0 to 65 are the numbered files, each named index + 1 except index
    // 3, which is "4123". Then 66 and 67 are the bulbs, 68 the animated one, 69 to 73 the single
    // images, and 74 to 83 dtype1 to dtype10. Append new icons at the end only, or stored indices
    // will point to other images.
    static const QList<IconInfo> table = [] {
        QList<IconInfo> icons;
        icons.reserve(84);
        for (int i = 0; i < 66; ++i) {
            const QString file = i == 3 ? QStringLiteral("4123") : QString::number(i + 1);
            icons.append({QStringLiteral("assets/") + file + QStringLiteral(".png")});
        }
        icons.append({QStringLiteral("assets/offbulb.png")});
        icons.append({QStringLiteral("assets/onbulb.png")});
        icons.append({QStringLiteral("assets/Anibulb.gif"), 27, true});
        icons.append({QStringLiteral("assets/splash.png")});
        icons.append({QStringLiteral("assets/db89.png")});
        icons.append({QStringLiteral("assets/L1.png")});
        icons.append({QStringLiteral("assets/L2.png")});
        icons.append({QStringLiteral("assets/exchange.png"), 25});
        for (int k = 1; k <= 10; ++k)
            icons.append({QStringLiteral("assets/dtype") + QString::number(k) + QStringLiteral(".png")});
        return icons;
    }();
    return table;
}

int iconIndexFromText(const QString &text)
{
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    // "83" gives 83, while "84", "-1" and text that is no number all give -1.
    if (!ok || index < 0 || index >= iconsSWITCH().size())
        return -1;
    return index;
}

QPixmap iconPixmap(int index)
{
    if (index < 0 || index >= iconsSWITCH().size())
        return {};
    // Read once, shared by every card that shows the same icon.
    static QHash<int, QPixmap> cache;
    auto found = cache.constFind(index);
    if (found != cache.constEnd())
        return *found;
    const QPixmap pixmap = assetPixmap(QStringLiteral(":/") + iconsSWITCH().at(index).path);
    // A failed read is stored too, as a null pixmap, so it is not tried again.
    cache.insert(index, pixmap);
    return pixmap;
}

IconView::IconView(int index, QWidget *parent)
    : QLabel(parent)
    , m_index(index >= 0 && index < iconsSWITCH().size() ? index : -1)
{
    installAccessibleInterfaces();
    setAlignment(Qt::AlignCenter);
    // An explicit minimum outranks the label's own minimum hint, which follows its pixmap, so the
    // view can still shrink after an image is set.
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void IconView::setBox(QSize box)
{
    m_box = box;
    const int preferred = m_index >= 0 ? iconsSWITCH().at(m_index).preferredWidth : 27;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Capped by the box so that the minimum never exceeds the maximum: a preferred width of 27 in
    // a 20 px box gives 20, in a 60 px box 27. The height is fixed to the box.
    setMinimumSize(qMin(preferred, box.width()), box.height());
    setMaximumSize(box);
    updateGeometry();
}

QSize IconView::sizeHint() const
{
    // A default QSize is invalid, which means setBox has not been called.
    if (m_box.isValid())
        return m_box;
    if (m_index < 0)
        return {0, 0};
    const int width = iconsSWITCH().at(m_index).preferredWidth;
    return {width, width}; // the shipped images are square
}

void IconView::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    load();
}

void IconView::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void IconView::mousePressEvent(QMouseEvent *event)
{
    // The press is the icon's, as a button's would be: passed on, it would
    // start the card's long press, which no release would end.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void IconView::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the icon does not count as a click, so a press can be abandoned by
    // dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        click();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void IconView::keyPressEvent(QKeyEvent *event)
{
    // Keys count as a tap only on a view that was made focusable.
    if (focusPolicy() != Qt::NoFocus
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
            || event->key() == Qt::Key_Space)) {
        event->accept();
        click();
        return;
    }
    QLabel::keyPressEvent(event);
}

void IconView::click()
{
    Q_EMIT clicked();
}

void IconView::load()
{
    if (m_loaded || m_index < 0)
        return;
    // Set before fit(), which does nothing until this is true; it also keeps later show events
    // from loading again.
    m_loaded = true;
    const IconInfo &info = iconsSWITCH().at(m_index);
    if (info.animated) {
        m_movie = new QMovie(QStringLiteral(":/") + info.path, QByteArray(), this);
        setMovie(m_movie);
        m_movie->start();
    }
    fit();
}

void IconView::fit()
{
    if (!m_loaded || m_index < 0)
        return;
    // The box decides the size; the image keeps its aspect ratio inside it.
    const int side = qMax(1, qMin(width(), height()));
    if (m_movie) {
        m_movie->setScaledSize(QSize(side, side));
        return;
    }
    const QPixmap pixmap = iconPixmap(m_index);
    if (pixmap.isNull())
        return;
    // Scales in device pixels for sharpness: a side of 27 at ratio 2 makes a 54 pixel image, which
    // the ratio set below shows as 27 logical pixels.
    const qreal ratio = devicePixelRatioF();
    QPixmap scaled = pixmap.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    setPixmap(scaled);
}
