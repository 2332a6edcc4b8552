/*
 * Draws a frameless about box whose upper 200 pixels are a painted picture, with a strip below
 * that holds the version text, right-aligned. Picture renders the scene into a pixmap. paintEvent
 * rebuilds that pixmap on every paint, at the widget's device pixel ratio, and showEvent reads the
 * version from the user context each time the box appears. Because the window system gives the box
 * no frame, the close button is placed by hand in the top-right corner. mousePressEvent and
 * mouseMoveEvent share m_dragFrom and m_dragging, so a left-button drag anywhere moves the window.
 */
#include "app/aboutform.h"

#include "session/usercontext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// This is both the dialog's fixed width and the picture's width, and the close button's position
// is computed from it.
constexpr int kWidth = 440;
// The picture fills this many pixels at the top; the layout's top margin and the light strip in
// paintEvent both start just below it.
constexpr int kPictureHeight = 200;

// A gear of `teeth` teeth around a hole, centred on the origin.
QPainterPath gear(qreal radius, int teeth)
{
    QPainterPath body;
    body.addEllipse(QPointF(0, 0), radius, radius);
    for (int i = 0; i < teeth; ++i) {
        QPainterPath tooth;
        // Each tooth spans x from -0.16r to 0.16r and y from -1.32r to -0.82r, so it overlaps the
        // body by 0.18r and sticks out 0.32r. With r = 20 a tooth is 6.4 wide and reaches 26.4
        // from the centre.
        tooth.addRoundedRect(QRectF(-radius * 0.16, -radius * 1.32, radius * 0.32, radius * 0.5), 2, 2);
        // The same upright tooth is rotated by 360/teeth per step, which spaces the teeth evenly:
        // 9 teeth give 40 degrees. Uniting merges them into one outline.
        body = body.united(QTransform().rotate(360.0 * i / teeth).map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(0, 0), radius * 0.42, radius * 0.42);
    // The hole has radius 0.42r, which is 8.4 for r = 20, and is cut out after the teeth are
    // joined, so no tooth covers it.
    return body.subtracted(hole);
}

} // namespace

QPixmap TAboutForm::Picture(const QSize &size, qreal devicePixelRatio)
{
    // The pixmap is allocated in device pixels and tagged with the ratio, so painting uses logical
    // coordinates. For example, 440 x 200 at ratio 2 gives an 880 x 400 pixmap that is drawn as
    // 440 x 200.
    QPixmap pm(size * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));

    QLinearGradient sky(r.topLeft(), r.bottomRight());
    sky.setColorAt(0, QColor(0x0b, 0x2e, 0x55));
    sky.setColorAt(0.6, QColor(0x13, 0x5d, 0x8f));
    sky.setColorAt(1, QColor(0x1f, 0x8a, 0xb5));
    p.fillRect(r, sky);

    // Rings of the network behind the phone.
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 4; ++i) {
        // There are four rings around (95, 100), with radii 66, 92, 118 and 144 and alpha 50, 40,
        // 30 and 20, so they fade outwards.
        p.setPen(QPen(QColor(255, 255, 255, 60 - i * 10), 2));
        p.drawEllipse(QPointF(95, 100), 40.0 + i * 26, 40.0 + i * 26);
    }

    // The phone, a little tilted, with a gear on its screen.
    p.save();
    // Later coordinates are relative to the phone's centre and tilted 12 degrees
    // counter-clockwise. save and restore keep this transform away from the tick and the texts.
    p.translate(95, 102);
    p.rotate(-12);
    const QRectF phone(-38, -72, 76, 144);
    p.setPen(QPen(QColor(0xec, 0xf4, 0xfa), 3));
    p.setBrush(QColor(0x16, 0x3a, 0x5f));
    p.drawRoundedRect(phone, 12, 12);
    // The screen is inset 7 at the sides, 16 at the top and 26 at the bottom, giving (-31, -56) to
    // (31, 46) with its centre at (0, -5).
    const QRectF screen = phone.adjusted(7, 16, -7, -26);
    QLinearGradient glass(screen.topLeft(), screen.bottomRight());
    glass.setColorAt(0, QColor(0xa8, 0xdc, 0xf5));
    glass.setColorAt(1, QColor(0x5f, 0xb4, 0xe0));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawRoundedRect(screen, 3, 3);
    p.setBrush(QColor(0xec, 0xf4, 0xfa));
    // The home button sits 13 above the phone's bottom edge, and the speaker slot sits 6 below its
    // top.
    p.drawEllipse(QPointF(0, phone.bottom() - 13), 6, 6);
    p.drawRoundedRect(QRectF(-12, phone.top() + 6, 24, 4), 2, 2);
    // The gear is drawn around the screen's centre inside the tilted coordinates, so it tilts with
    // the phone.
    p.translate(screen.center());
    p.setBrush(QColor(0xf2, 0xa9, 0x00));
    p.drawPath(gear(20, 9));
    p.restore();

    // A tick mark of the repaired phone.
    p.setPen(QPen(QColor(0x7c, 0xd9, 0x5a), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tick is drawn after restore, untransformed, so it stands upright beside the phone.
    QPainterPath tick;
    tick.moveTo(140, 150);
    tick.lineTo(152, 163);
    tick.lineTo(176, 134);
    p.drawPath(tick);

    QFont title(u"DejaVu Sans"_s);
    title.setPixelSize(26);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    // The texts start right of the rings and phone; the title's rect runs from x 196 to 4 pixels
    // short of the right edge.
    p.drawText(QRectF(196, 52, r.width() - 200, 40), Qt::AlignLeft | Qt::AlignVCenter, u"Ривен Портал"_s);
    QFont sub(u"DejaVu Sans"_s);
    sub.setPixelSize(13);
    p.setFont(sub);
    p.setPen(QColor(0xd6, 0xea, 0xf7));
    // The subtitle wraps within its rect and also breaks at its explicit newline.
    p.drawText(QRectF(202, 96, r.width() - 212, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               u"Прийом, ремонт і видача\nмобільних телефонів"_s);
    return pm;
}

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(u"AboutForm"_s);
    setWindowTitle(u"Про програму"_s);
    // The size is fixed at 440 x 256: the picture plus a 56-pixel strip for the version row.
    setFixedSize(kWidth, kPictureHeight + 56);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(u"SpeedButton1"_s);
    SpeedButton1->setText(u"Х"_s);
    SpeedButton1->setToolTip(u"Закрити"_s);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setStyleSheet(u"QToolButton { color: white; font-weight: bold; border: none; padding: 2px 6px; }"
                                               "QToolButton:hover { background: #c0392b; }"_s);
    SpeedButton1->adjustSize();
    // adjustSize runs first so the width used here is the button's real one. The button sits 6
    // pixels from the top and right edges, outside any layout.
    SpeedButton1->move(kWidth - SpeedButton1->width() - 6, 6);
    connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::close);

    Label1 = new QLabel(u"Версія : "_s, this);
    Label1->setObjectName(u"Label1"_s);
    l_version = new QLabel(this);
    l_version->setObjectName(u"l_version"_s);
    QFont bold = l_version->font();
    bold.setBold(true);
    l_version->setFont(bold);
    for (QLabel *l : {Label1, l_version})
        l->setStyleSheet(u"color: #0b2e55;"_s);

    auto *row = new QHBoxLayout;
    // The stretch before the labels pushes the version row against the right margin.
    row->addStretch(1);
    row->addWidget(Label1);
    row->addWidget(l_version);
    row->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    // A top margin of 208 puts the row below the picture, which paintEvent draws without any
    // widget.
    layout->setContentsMargins(16, kPictureHeight + 8, 16, 12);
    layout->addLayout(row);
}

void TAboutForm::showEvent(QShowEvent *event)
{
    // The version is read on each show rather than once in the constructor, so a version set after
    // the box was built still appears.
    l_version->setText(userContext().PROGRAM_VERSION);
    QDialog::showEvent(event);
}

void TAboutForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The picture is rebuilt on every paint at the current ratio, so on a screen with another
    // ratio it is redrawn sharp.
    p.drawPixmap(0, 0, Picture(QSize(kWidth, kPictureHeight), devicePixelRatioF()));
    // The remaining 56 pixels below the picture get a light fill behind the version labels.
    p.fillRect(QRect(0, kPictureHeight, width(), height() - kPictureHeight), QColor(0xee, 0xf3, 0xf8));
    // The box has no frame of the window system: draw one.
    p.setPen(QColor(0x0b, 0x2e, 0x55));
    // Shrinking the rect by one pixel keeps the right and bottom lines of the 1-pixel outline
    // inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TAboutForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // This is the cursor's offset from the window's top-left corner: a window at (100, 100)
        // pressed at (130, 110) gives (30, 10).
        m_dragFrom = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void TAboutForm::mouseMoveEvent(QMouseEvent *event)
{
    // Moving the window to the cursor minus that offset keeps the grab point under the cursor, so
    // a cursor at (200, 150) puts the window at (170, 140). There is no release handler, so a move
    // without the left button is what ends the drag.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragFrom);
    else
        m_dragging = false;
    QDialog::mouseMoveEvent(event);
}
