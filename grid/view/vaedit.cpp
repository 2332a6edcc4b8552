/*
 * A painted value control: a caption to the left or above (visible, hidden, or an auto-hidden
 * strip that animates open under the mouse), a value area, an optional clear button and a
 * drop-down zone for lists and dates. The value lives in m_value, a TValue aimed at the member
 * store for the current value type, and is drawn from DisplayText rather than held in a child
 * widget. Editing builds a QLineEdit or QPlainTextEdit on first use, places it over innerRect and
 * shows it; closeEditor hides it and, on commit, sends the text through commitText and SetFromText
 * to the validate callbacks. While the editor is open an application-wide event filter commits on
 * clicks elsewhere, and the list or calendar popup routes its keys back through editorKey.
 */
#include "grid/view/vaedit.h"

#include "platform/dayserial.h"
#include "platform/formats.h"
#include "platform/messages.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

// Pixel widths of the drop-down zone and the clear button, the strip an auto-hidden caption keeps,
// and the most list rows shown before the list scrolls.
constexpr int kDropDownWidth = 15;
constexpr int kClearWidth = 16;
constexpr int kAutoHideStrip = 5;
constexpr int kListRows = 12;

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// F4 or Alt+Down opens or closes the drop-down.
bool isDropDownKey(const QKeyEvent *e)
{
    return e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && e->modifiers().testFlag(Qt::AltModifier));
}

// A key that types something into the editor.
bool isTyping(const QKeyEvent *e)
{
    // Shift is allowed, so capitals and shifted symbols count as typing; Backspace counts too,
    // though it has no printable text.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (e->key() == Qt::Key_Backspace)
        return true;
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint();
}

} // namespace

TVAEdit::TVAEdit(QWidget *parent)
    : QWidget(parent)
{
    init();
}

TVAEdit::TVAEdit(const QString &caption, TVAValueType type, QWidget *parent)
    : QWidget(parent)
{
    init();
    SetCaption(caption);
    SetValueType(type);
}

// With m_editing cleared, any closeEditor reached during destruction returns at once. The
// application filter installed by OpenEditor points at this object and is removed; qApp may
// already be gone at shutdown.
TVAEdit::~TVAEdit()
{
    // An open editor must not commit from a dying control.
    m_editing = false;
    if (qApp)
        qApp->removeEventFilter(this);
}

void TVAEdit::init()
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_InputMethodEnabled);
    resize(100, 21);

    // Both caption fonts start from the control's font, the hover one underlined.
    m_captionFont = font();
    m_captionFontColor = QColor(0x00, 0x00, 0x80); // navy
    m_captionFontMouse = font();
    m_captionFontMouse.setUnderline(true);
    m_captionFontMouseColor = QColor(0x00, 0x00, 0xFF); // blue

    // Any change of the value repaints, since the control draws the value itself.
    m_value.OnChange = [this](TValue *) { update(); };
    m_value.Aim(&m_text);

    // The caption opens in 10 steps of 10 ms, about 0.1 s, and starts closing 700 ms after the
    // mouse leaves it.
    m_animation = new QTimer(this);
    m_animation->setInterval(10);
    connect(m_animation, &QTimer::timeout, this, &TVAEdit::animateCaption);
    m_closeDelay = new QTimer(this);
    m_closeDelay->setSingleShot(true);
    m_closeDelay->setInterval(700);
    connect(m_closeDelay, &QTimer::timeout, this, [this] {
        m_captionTarget = 0;
        m_animation->start();
    });
}

// --- Value --------------------------------------------------------------------

TValue *TVAEdit::Value()
{
    return &m_value;
}

const TValue *TVAEdit::Value() const
{
    return &m_value;
}

// An open editor is cancelled first, as its text was made for the old type. m_value is then aimed
// at the store of the new type; float and date pass their type along.
void TVAEdit::SetValueType(TVAValueType type)
{
    if (type == m_valueType)
        return;
    if (m_editing)
        closeEditor(Close::Cancel);
    m_valueType = type;
    switch (type) {
    case vtString: m_value.Aim(&m_text); break;
    case vtInteger: m_value.Aim(&m_integer); break;
    case vtFloat: m_value.Aim(&m_float, vtFloat); break;
    case vtBoolean: m_value.Aim(&m_boolean); break;
    case vtDate: m_value.Aim(&m_date, vtDate); break;
    case vtObject: m_value.Aim(&m_object); break;
    case vtInt64: m_value.Aim(&m_int64); break;
    }
    update();
}

// Returns the first item that Formats::sameText matches against the value's text, or -1.
int TVAEdit::ItemIndex() const
{
    const QString v = m_value.AsString();
    const QStringList &items = m_filter.Items();
    for (int i = 0; i < items.size(); ++i)
        if (Formats::sameText(items[i], v))
            return i;
    return -1;
}

// An index outside the items sets an empty string.
void TVAEdit::SetItemIndex(int index)
{
    const QStringList &items = m_filter.Items();
    m_value.SetAsString(index >= 0 && index < items.size() ? items[index] : QString());
}

// A float mask starting with '%' is formatted and its leading spaces dropped. A date serial of 1
// or less, including the 0 that Clear writes, shows as empty. Objects show nothing.
QString TVAEdit::DisplayText() const
{
    switch (m_valueType) {
    case vtFloat:
        if (m_mask.startsWith(QLatin1Char('%')))
            return FormatFloatByMask(m_mask, m_value.AsFloat()).remove(QRegularExpression(u"^ +"_s));
        return m_value.AsString();
    case vtDate: {
        const double d = m_value.AsDate();
        return d > 1 ? Formats::dateToText(fromDaySerial(d).date()) : QString();
    }
    case vtObject:
        return {};
    default:
        return m_value.AsString();
    }
}

// What the editor starts with. A grouped number would not read back in a
// locale whose thousands separator is a decimal sign to the value's
// forgiving conversion ("1,234.50"), so the editor gets it ungrouped.
QString TVAEdit::editorText() const
{
    if (m_valueType == vtFloat && m_mask.startsWith(QLatin1Char('%')))
        return FormatFloatByMask(m_mask, m_value.AsFloat(), false).trimmed();
    return DisplayText();
}

// old holds the value's text before the change. changed compares text forms, so setting "5" over
// "5" skips OnValidate while OnAnyValidate still runs for every commit. The QPointer notices
// OnValidate destroying the control, and then OnAnyValidate is not called.
void TVAEdit::SetFromText(const QString &text)
{
    const QVariant old(variantToText(m_value.AsVariant()));
    m_value.SetAsString(text);
    const bool changed = m_value.AsString() != old.toString();
    // Every commit by the user marks the control, a changed value or not.
    if (m_canSetModified)
        m_modified = true;
    QPointer<TVAEdit> self(this);
    if (changed && OnValidate)
        OnValidate(this, old);
    if (self && OnAnyValidate)
        OnAnyValidate(this, old);
}

// Types other than string and object are cleared with "0", which a date then shows as empty.
void TVAEdit::Clear()
{
    switch (m_valueType) {
    case vtString:
        SetFromText(QString());
        break;
    case vtObject:
        break;
    default:
        SetFromText(u"0"_s);
        break;
    }
}

// --- Properties ---------------------------------------------------------------

void TVAEdit::SetCaption(const QString &caption)
{
    m_caption = caption;
    updateGeometry();
    placeEditor();
    update();
}

// A new type starts the auto-hidden caption closed.
void TVAEdit::SetCaptionType(TCaptionType type)
{
    m_captionType = type;
    m_captionOpen = m_captionTarget = 0;
    updateGeometry();
    placeEditor();
    update();
}

void TVAEdit::SetCaptionPos(TCaptionPos pos)
{
    m_captionPos = pos;
    updateGeometry();
    placeEditor();
    update();
}

void TVAEdit::SetCaptionAlignment(Qt::Alignment alignment)
{
    // Only the horizontal part is kept; the vertical one is chosen by caption position when
    // painting.
    m_captionAlignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void TVAEdit::SetCaptionWidth(int width)
{
    m_captionWidth = qMax(0, width);
    updateGeometry();
    placeEditor();
    update();
}

void TVAEdit::SetCaptionFont(const QFont &font)
{
    m_captionFont = font;
    updateGeometry();
    placeEditor();
    update();
}

void TVAEdit::SetCaptionFontColor(const QColor &color)
{
    m_captionFontColor = color;
    update();
}

void TVAEdit::SetCaptionFontMouse(const QFont &font)
{
    m_captionFontMouse = font;
    update();
}

void TVAEdit::SetCaptionFontMouseColor(const QColor &color)
{
    m_captionFontMouseColor = color;
    update();
}

void TVAEdit::SetCaptionColor(const QColor &color)
{
    m_captionColor = color;
    update();
}

void TVAEdit::SetMouseHiglight(bool on)
{
    m_mouseHighlight = on;
    update();
}

void TVAEdit::SetReadOnly(bool readOnly)
{
    if (readOnly && m_editing)
        closeEditor(Close::Cancel);
    m_readOnly = readOnly;
    placeEditor();
    update();
}

// Both editors are deleted, and ensureEditor builds the right kind on the next open. A memo may
// grow vertically; a line editor keeps a fixed height.
void TVAEdit::SetEditorType(TVAEditEditorType type)
{
    if (type == m_editorType)
        return;
    if (m_editing)
        closeEditor(Close::Cancel);
    m_editorType = type;
    delete m_line;
    m_line = nullptr;
    delete m_memo;
    m_memo = nullptr;
    setSizePolicy(QSizePolicy::Preferred, type == eetMemo ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    updateGeometry();
    update();
}

// An open list is refilled from the new items without forcing the first one current.
void TVAEdit::SetStrings(const QStringList &items)
{
    m_filter.SetItems(items);
    if (m_list && m_list->isVisible())
        fillList(false);
    placeEditor();
    update();
}

void TVAEdit::SetMask(const QString &mask)
{
    m_mask = mask;
    update();
}

void TVAEdit::SetHideBorder(bool hide)
{
    m_hideBorder = hide;
    placeEditor();
    update();
}

void TVAEdit::SetShowClearButtom(bool show)
{
    m_showClear = show;
    placeEditor();
    update();
}

void TVAEdit::SetBorderWidth(int width)
{
    // Negative widths become 0.
    m_borderWidth = qMax(0, width);
    placeEditor();
    updateGeometry();
    update();
}

void TVAEdit::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

void TVAEdit::SetFontColor(const QColor &color)
{
    m_fontColor = color;
    update();
}

// --- Geometry -----------------------------------------------------------------

int TVAEdit::fullCaptionWidth() const
{
    // A fixed width wins. Otherwise the wider of the two caption fonts plus 6, so switching to the
    // hover font never changes layout: 40 and 42 pixels give 48.
    if (m_captionWidth > 0)
        return m_captionWidth;
    if (m_caption.isEmpty())
        return 0;
    const int a = QFontMetrics(m_captionFont).horizontalAdvance(m_caption);
    const int b = QFontMetrics(m_captionFontMouse).horizontalAdvance(m_caption);
    return qMax(a, b) + 6;
}

int TVAEdit::captionHeight() const
{
    // The height is likewise the taller of the two fonts plus 2; an empty caption takes no room.
    if (m_caption.isEmpty())
        return 0;
    return qMax(QFontMetrics(m_captionFont).height(), QFontMetrics(m_captionFontMouse).height()) + 2;
}

// The room the caption keeps for itself; an auto-hidden caption keeps its
// strip and opens over the value.
static int reserved(TCaptionType type, int full)
{
    // With a full width of 48, a visible caption keeps 48, an auto-hidden one 5 and a hidden one
    // 0.
    switch (type) {
    case ctVisible: return full;
    case ctAutoHide: return qMin(full, kAutoHideStrip);
    case ctHide: break;
    }
    return 0;
}

int TVAEdit::captionExtent() const
{
    // The full size is a width for a left caption and a height for a top one. An auto-hidden
    // caption grows from its strip by tenths of the rest: full 48 at open step 4 gives 5 + 43*4/10
    // = 22.
    const int full = m_captionPos == cpLeft ? fullCaptionWidth() : captionHeight();
    if (m_captionType != ctAutoHide)
        return reserved(m_captionType, full);
    const int strip = reserved(ctAutoHide, full);
    return strip + (full - strip) * m_captionOpen / 10;
}

QRect TVAEdit::CaptionRect() const
{
    // No rectangle when the caption takes no room.
    const int e = captionExtent();
    if (e <= 0)
        return {};
    return m_captionPos == cpLeft ? QRect(0, 0, e, height()) : QRect(0, 0, width(), e);
}

QRect TVAEdit::ValueRect() const
{
    // The value area uses only the reserved room, never the animated extent, so an opening caption
    // covers the value instead of pushing it aside.
    if (m_captionPos == cpLeft) {
        const int r = reserved(m_captionType, fullCaptionWidth());
        return QRect(r, 0, qMax(0, width() - r), height());
    }
    const int r = reserved(m_captionType, captionHeight());
    return QRect(0, r, width(), qMax(0, height() - r));
}

QRect TVAEdit::DropDownRect() const
{
    // A value that cannot be changed offers no list to choose from.
    if (m_captionPos != cpLeft || !canEdit() || (m_valueType != vtDate && !hasList()))
        return {};
    // Inside the one-pixel border unless the border is hidden; the zone sits at the right edge of
    // the value.
    const int b = m_hideBorder ? 0 : 1;
    const QRect v = ValueRect().adjusted(b, b, -b, -b);
    return QRect(v.right() - kDropDownWidth + 1, v.top(), kDropDownWidth, v.height());
}

QRect TVAEdit::ClearButtonRect() const
{
    // The clear button sits just left of the drop-down zone when there is one, else at the right
    // edge.
    if (!m_showClear || m_readOnly)
        return {};
    const int b = m_hideBorder ? 0 : 1;
    const QRect v = ValueRect().adjusted(b, b, -b, -b);
    const QRect dd = DropDownRect();
    const int right = dd.isValid() ? dd.left() - 1 : v.right();
    return QRect(right - kClearWidth + 1, v.top(), kClearWidth, v.height());
}

// The area for text and editor: the value inside its border, ending just left of the clear button,
// or of the drop-down zone when there is no button.
QRect TVAEdit::innerRect() const
{
    const int b = m_hideBorder ? 0 : 1;
    QRect r = ValueRect().adjusted(b, b, -b, -b);
    if (const QRect c = ClearButtonRect(); c.isValid())
        r.setRight(c.left() - 1);
    else if (const QRect d = DropDownRect(); d.isValid())
        r.setRight(d.left() - 1);
    return r;
}

QSize TVAEdit::sizeHint() const
{
    // At least 21 pixels, or the font height plus 6; a memo asks for three lines plus 8. The value
    // part wants 120 pixels beside or under the caption.
    const QFontMetrics fm(font());
    int valueHeight = qMax(21, fm.height() + 6);
    if (m_editorType == eetMemo)
        valueHeight = qMax(valueHeight, fm.lineSpacing() * 3 + 8);
    if (m_captionPos == cpLeft)
        return QSize(reserved(m_captionType, fullCaptionWidth()) + 120, valueHeight);
    return QSize(qMax(120, fullCaptionWidth()), reserved(m_captionType, captionHeight()) + valueHeight);
}

QSize TVAEdit::minimumSizeHint() const
{
    // The minimum width lets the value shrink to 40 pixels, but never above the hint.
    const QSize s = sizeHint();
    const int minValue = 40 + (m_captionPos == cpLeft ? reserved(m_captionType, fullCaptionWidth()) : 0);
    return QSize(qMin(s.width(), minValue), s.height());
}

// --- Painting -----------------------------------------------------------------

void TVAEdit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    // The editor holds the real focus while open, so editing counts as focused.
    const bool focused = hasFocus() || m_editing;

    const QRect vr = ValueRect();
    QColor background = m_color;
    // Without a set colour an editable control uses the Base colour, a read-only or disabled one
    // the Button colour.
    if (!background.isValid())
        background = enabled && !m_readOnly ? pal.color(QPalette::Base) : pal.color(QPalette::Button);
    p.fillRect(vr, background);

    // While editing, the editor covers this area, so no text is painted under it.
    if (!m_editing) {
        QColor fg = m_fontColor.isValid() ? m_fontColor : pal.color(QPalette::Active, QPalette::Text);
        // Disabled text is mixed 5:4 with the background: black on white becomes (0*5 + 255*4)/9 =
        // 113 in each channel.
        if (!enabled) {
            // Disabled values are still read (account data): dimmed, not faded out.
            fg = QColor((fg.red() * 5 + background.red() * 4) / 9, (fg.green() * 5 + background.green() * 4) / 9,
                        (fg.blue() * 5 + background.blue() * 4) / 9);
        }
        p.setPen(fg);
        p.setFont(font());
        const QRect tr = innerRect().adjusted(m_borderWidth, 0, -m_borderWidth, 0);
        QString text = DisplayText();
        if (m_editorType == eetMemo) {
            p.drawText(tr.adjusted(0, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        } else {
            // A single-line value is shown with carriage returns dropped and line feeds as spaces,
            // elided at the right.
            text.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
            p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(text, Qt::ElideRight, tr.width()));
        }
    }

    if (const QRect c = ClearButtonRect(); c.isValid()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(enabled ? QColor(0x80, 0x80, 0x80) : pal.color(QPalette::Disabled, QPalette::Text), 1.6));
        const QPointF m = QRectF(c).center();
        // The cross arms reach 0.22 of the button's shorter side from its centre, 3.52 pixels on a
        // 16-pixel-wide button.
        const qreal s = qMin(c.width(), c.height()) * 0.22;
        p.drawLine(m + QPointF(-s, -s), m + QPointF(s, s));
        p.drawLine(m + QPointF(-s, s), m + QPointF(s, -s));
        p.restore();
    }

    if (const QRect d = DropDownRect(); d.isValid()) {
        p.fillRect(d, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(d.topLeft(), d.bottomLeft());
        QStyleOption opt;
        opt.initFrom(this);
        opt.rect = d.adjusted(3, 0, -2, 0);
        // The focus state is cleared, so the style draws a plain arrow.
        opt.state &= ~QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, &p, this);
    }

    // A bordered control draws its border in the highlight colour when focused; a borderless one
    // shows focus as a line along its bottom.
    if (!m_hideBorder) {
        p.setPen(focused ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
        p.drawRect(vr.adjusted(0, 0, -1, -1));
    } else if (focused) {
        p.setPen(pal.color(QPalette::Highlight));
        p.drawLine(vr.bottomLeft(), vr.bottomRight());
    }

    // The caption last: an auto-hidden one opens over the value.
    const QRect cr = CaptionRect();
    if (cr.isValid()) {
        p.fillRect(cr, m_captionColor.isValid() ? m_captionColor : pal.color(QPalette::Button));
        const bool mouse = m_mouseHighlight && m_mouseOverCaption && enabled;
        p.setFont(mouse ? m_captionFontMouse : m_captionFont);
        QColor c = mouse ? m_captionFontMouseColor : m_captionFontColor;
        if (!enabled)
            c = pal.color(QPalette::Disabled, QPalette::WindowText);
        p.setPen(c);
        const QRect tr = m_captionPos == cpLeft ? cr.adjusted(2, 0, -2, 0) : cr.adjusted(1, 0, -1, -1);
        const Qt::Alignment va = m_captionPos == cpLeft ? Qt::AlignVCenter : Qt::AlignBottom;
        // A closed auto-hidden caption paints only its strip, without text.
        if (m_captionType != ctAutoHide || m_captionOpen > 0)
            p.drawText(tr, m_captionAlignment | va, p.fontMetrics().elidedText(m_caption, Qt::ElideRight, tr.width()));
    }
}

// --- Keys and mouse on the control ----------------------------------------------

bool TVAEdit::canEdit() const
{
    // Object values are never edited here.
    return !m_readOnly && isEnabled() && m_valueType != vtObject;
}

bool TVAEdit::wantsKey(const QKeyEvent *e) const
{
    if (!canEdit())
        return false;
    const int key = e->key();
    // Only a plain Delete clears; with Ctrl, Alt or Shift it is left to others.
    if (key == Qt::Key_Delete && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)))
        return true;
    return isEnter(key) || key == Qt::Key_F2 || isDropDownKey(e) || isTyping(e);
}

bool TVAEdit::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride: {
        // The control's own keys beat the window's shortcuts.
        auto *ke = static_cast<QKeyEvent *>(e);
        // Accepting the override makes Qt deliver the key to this control as a KeyPress instead of
        // firing a window shortcut. Paste is claimed only when the value can change; while
        // editing, the editor's filter decides instead.
        if (!m_editing && (wantsKey(ke) || ke->matches(QKeySequence::Copy) || (canEdit() && ke->matches(QKeySequence::Paste)))) {
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::ToolTip:
        // Only when no tooltip is set. If the text fits or the pointer is outside it, the tip is
        // hidden and the event ignored, and returning true keeps QWidget from showing anything.
        if (toolTip().isEmpty() && !m_editing) {
            // A value too long for the field shows whole in the hint.
            auto *he = static_cast<QHelpEvent *>(e);
            const QString text = DisplayText();
            const QRect tr = innerRect().adjusted(m_borderWidth, 0, -m_borderWidth, 0);
            if (tr.contains(he->pos()) && QFontMetrics(font()).horizontalAdvance(text) > tr.width()) {
                QToolTip::showText(he->globalPos(), text, this, tr);
                return true;
            }
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void TVAEdit::keyPressEvent(QKeyEvent *e)
{
    // Copy takes the displayed, formatted text, not the raw value.
    if (e->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(DisplayText());
        return;
    }
    // The editor opens with all its text selected, so the pasted text replaces the value.
    if (e->matches(QKeySequence::Paste) && canEdit()) {
        OpenEditor();
        if (m_line)
            m_line->paste();
        else if (m_memo)
            m_memo->paste();
        return;
    }
    if (!wantsKey(e)) {
        QWidget::keyPressEvent(e); // Escape and the rest go on to the window
        return;
    }
    const int key = e->key();
    if (key == Qt::Key_Delete) {
        rp::guarded([this] { Clear(); }, this);
    } else if (isEnter(key) || key == Qt::Key_F2) {
        OpenEditor();
    } else if (isDropDownKey(e)) {
        DropDown();
    } else {
        openEditorFor(e);
    }
}

// The key event being delivered belongs to this control, so a copy is sent to the editor; as
// OpenEditor selects all, the typed character replaces the old text.
void TVAEdit::openEditorFor(QKeyEvent *typed)
{
    OpenEditor();
    if (!m_editing)
        return;
    // The key that opened the editor replaces the selected old text.
    QKeyEvent copy(typed->type(), typed->key(), typed->modifiers(), typed->text(), typed->isAutoRepeat(),
                   ushort(typed->count()));
    QCoreApplication::sendEvent(editor(), &copy);
}

void TVAEdit::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPoint pos = e->position().toPoint();
    // While editing, the focus belongs to the editor through the focus proxy, so it is not set
    // here.
    if (!m_editing && (focusPolicy() & Qt::ClickFocus))
        setFocus(Qt::MouseFocusReason);
    if (overCaption(pos))
        return;
    if (ClearButtonRect().contains(pos)) {
        if (!canEdit())
            return;
        // An open editor is cancelled first, so its text is not committed over the cleared value.
        // OnButtonClick runs after Clear, and only if the validate callbacks left the control
        // alive.
        if (m_editing)
            closeEditor(Close::Cancel);
        QPointer<TVAEdit> self(this);
        rp::guarded(
            [this, self] {
                Clear();
                if (self && OnButtonClick)
                    OnButtonClick(this);
            },
            this);
        return;
    }
    if (DropDownRect().contains(pos)) {
        if (IsDroppedDown())
            hidePopups();
        else
            DropDown();
        return;
    }
    // A click opens the editor with its caret at the clicked point instead of everything selected.
    if (ValueRect().contains(pos) && !m_editing && canEdit()) {
        OpenEditor();
        if (m_line && m_editing) {
            m_line->deselect();
            m_line->setCursorPosition(m_line->cursorPositionAt(m_line->mapFrom(this, pos)));
        }
    }
}

bool TVAEdit::overCaption(const QPoint &pos) const
{
    return CaptionRect().contains(pos);
}

void TVAEdit::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    setMouseOverCaption(overCaption(pos));
    if (ClearButtonRect().contains(pos) || DropDownRect().contains(pos) || overCaption(pos))
        setCursor(Qt::ArrowCursor);
    else if (canEdit() && ValueRect().contains(pos))
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(e);
}

void TVAEdit::leaveEvent(QEvent *e)
{
    setMouseOverCaption(false);
    QWidget::leaveEvent(e);
}

void TVAEdit::setMouseOverCaption(bool over)
{
    if (over == m_mouseOverCaption)
        return;
    m_mouseOverCaption = over;
    // Only an auto-hidden caption animates: entering stops a pending close and opens at once,
    // leaving starts the 700 ms delay before closing.
    if (m_captionType == ctAutoHide) {
        if (over) {
            m_closeDelay->stop();
            m_captionTarget = 10;
            m_animation->start();
        } else {
            m_closeDelay->start();
        }
    }
    update();
}

void TVAEdit::animateCaption()
{
    // One step per tick toward the target, stopping when it is reached; 0 to 10 takes ten ticks.
    if (m_captionOpen < m_captionTarget)
        ++m_captionOpen;
    else if (m_captionOpen > m_captionTarget)
        --m_captionOpen;
    if (m_captionOpen == m_captionTarget)
        m_animation->stop();
    update();
}

void TVAEdit::focusInEvent(QFocusEvent *e)
{
    // Repaints the border in its focused or unfocused colour.
    update();
    QWidget::focusInEvent(e);
}

void TVAEdit::focusOutEvent(QFocusEvent *e)
{
    update();
    QWidget::focusOutEvent(e);
}

void TVAEdit::resizeEvent(QResizeEvent *e)
{
    // Keeps an existing editor over the inner rectangle as the control resizes.
    placeEditor();
    QWidget::resizeEvent(e);
}

void TVAEdit::hideEvent(QHideEvent *e)
{
    // Hidden inside a window that stays (another tab page), the edit is kept
    // as leaving the control would keep it; a window that closes takes
    // nothing the user did not confirm.
    if (m_editing && !e->spontaneous()) {
        // Spontaneous hides, which come from the window system such as minimising, leave the edit
        // open.
        if (window()->isVisible())
            rp::guarded([this] { closeEditor(Close::Commit, false); }, this);
        else
            closeEditor(Close::Cancel, false);
    }
    QWidget::hideEvent(e);
}

void TVAEdit::changeEvent(QEvent *e)
{
    // A control disabled while editing stores the typed text, without pulling the focus back.
    if (e->type() == QEvent::EnabledChange && !isEnabled() && m_editing)
        rp::guarded([this] { closeEditor(Close::Commit, false); }, this);
    // The editor follows the control's font, and the new font changes the size hints and the inner
    // rectangle.
    if (e->type() == QEvent::FontChange) {
        if (editor())
            editor()->setFont(font());
        updateGeometry();
        placeEditor();
    }
    QWidget::changeEvent(e);
}

// --- The editor ---------------------------------------------------------------

QWidget *TVAEdit::editor() const
{
    // Null until ensureEditor has built the editor of the current type.
    return m_editorType == eetMemo ? static_cast<QWidget *>(m_memo) : static_cast<QWidget *>(m_line);
}

QString TVAEdit::editorValue() const
{
    if (m_editorType == eetMemo)
        return m_memo ? m_memo->toPlainText() : QString();
    return m_line ? m_line->text() : QString();
}

// Requires the editor to exist. Selecting all lets the next keystroke or paste replace the text.
void TVAEdit::setEditorValue(const QString &text)
{
    if (m_editorType == eetMemo) {
        m_memo->setPlainText(text);
        m_memo->selectAll();
    } else {
        m_line->setText(text);
        m_line->selectAll();
    }
}

void TVAEdit::ensureEditor()
{
    // Built once per editor type; SetEditorType deletes it.
    if (editor())
        return;
    QWidget *w;
    if (m_editorType == eetMemo) {
        m_memo = new QPlainTextEdit(this);
        m_memo->setFrameShape(QFrame::NoFrame);
        // Tab is not inserted into the memo; editorKey takes it as commit and move on.
        m_memo->setTabChangesFocus(true);
        connect(m_memo, &QPlainTextEdit::textChanged, this, &TVAEdit::refilter);
        w = m_memo;
    } else {
        m_line = new QLineEdit(this);
        m_line->setFrame(false);
        // textEdited fires only for user typing, so setEditorValue's setText does not refilter a
        // line editor; the memo's textChanged fires for both.
        connect(m_line, &QLineEdit::textEdited, this, &TVAEdit::refilter);
        w = m_line;
    }
    w->setObjectName(u"editor"_s);
    w->hide();
    w->setFont(font());
    // The filter sends the editor's keys, shortcut overrides and focus loss through eventFilter.
    w->installEventFilter(this);
    // Right after the control in the tab chain, so leaving it by Tab goes on
    // from the control's place.
    QWidget::setTabOrder(this, w);
}

void TVAEdit::placeEditor()
{
    QWidget *w = editor();
    if (!w)
        return;
    w->setGeometry(innerRect());
    // The line editor's text margin follows m_borderWidth, so its text begins near where the
    // painted text did.
    if (m_line)
        m_line->setTextMargins(qMax(0, m_borderWidth - 2), 0, 0, 0);
}

void TVAEdit::OpenEditor()
{
    // Opening twice does nothing, and a value that cannot change opens no editor.
    if (m_editing || !canEdit())
        return;
    ensureEditor();
    QWidget *w = editor();
    // The editor takes the control's colours, so opening it does not change the look.
    QPalette pal = w->palette();
    QColor background = m_color.isValid() ? m_color : palette().color(QPalette::Base);
    pal.setColor(QPalette::Base, background);
    if (m_fontColor.isValid())
        pal.setColor(QPalette::Text, m_fontColor);
    w->setPalette(pal);
    // Geometry and text are set before m_editing and show, so the editor appears already placed
    // and filled.
    placeEditor();
    setEditorValue(editorText());
    m_editing = true;
    w->show();
    // The control's focus is the editor's while it is open: a click on the
    // control's own parts (zone, caption) must not take the focus from it
    // and so store a text half typed.
    setFocusProxy(w);
    w->setFocus(Qt::OtherFocusReason);
    // A click elsewhere stores the edit even when what was clicked takes no
    // focus (tool buttons): the action it starts reads the new value.
    qApp->installEventFilter(this);
    update();
}

void TVAEdit::ApplyEditor()
{
    closeEditor(Close::Commit);
}

void TVAEdit::CancelEditor()
{
    closeEditor(Close::Cancel);
}

void TVAEdit::closeEditor(Close how, bool keepFocus)
{
    // m_closing stops re-entry from the focus and hide events that closing itself causes.
    if (!m_editing || m_closing)
        return;
    m_closing = true;
    // The text is read before the popups and the editor are hidden.
    const QString text = editorValue();
    hidePopups();
    m_editing = false;
    qApp->removeEventFilter(this);
    QWidget *w = editor();
    setFocusProxy(nullptr);
    // Focus returns to the control only when asked and when the editor still has it; closing
    // because focus or a click went elsewhere passes false.
    if (keepFocus && w->hasFocus())
        setFocus(Qt::OtherFocusReason);
    w->hide();
    m_closing = false;
    update();
    // The commit runs last, with the editor closed and the filter removed, so validate handlers
    // see a settled control and may even destroy it.
    if (how == Close::Commit)
        commitText(text);
}

void TVAEdit::commitText(const QString &text)
{
    // An empty date commits as "0"; other date text goes through NormalizeDateText first.
    if (m_valueType == vtDate)
        SetFromText(text.trimmed().isEmpty() ? u"0"_s : NormalizeDateText(text));
    else
        SetFromText(text);
}

void TVAEdit::focusNeighbour(bool next)
{
    focusNextPrevChild(next);
}

bool TVAEdit::editorKey(QKeyEvent *e)
{
    const int key = e->key();
    const bool listOpen = m_list && m_list->isVisible();
    // Escape drops the edit.
    if (key == Qt::Key_Escape) {
        closeEditor(Close::Cancel);
        return true;
    }
    if (isDropDownKey(e)) {
        if (IsDroppedDown())
            hidePopups();
        else
            DropDown();
        return true;
    }
    if (isEnter(key)) {
        // In a memo Enter breaks the line; Ctrl+Enter commits.
        if (m_editorType == eetMemo && !listOpen && !e->modifiers().testFlag(Qt::ControlModifier))
            return false;
        // With the list open, Enter takes its current item, if it is selected, before committing;
        // hover and navigation set it.
        if (listOpen) {
            const QModelIndex current = m_list->currentIndex();
            if (current.isValid() && m_list->selectionModel()->isSelected(current))
                setEditorValue(current.data().toString());
        }
        rp::guarded([this] { closeEditor(Close::Commit); }, this);
        return true;
    }
    // Tab commits, then moves focus on from the control, which closeEditor gave the focus back; if
    // a validate handler moved the focus or destroyed the control, nothing more happens.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const bool next = key == Qt::Key_Tab && !e->modifiers().testFlag(Qt::ShiftModifier);
        QPointer<TVAEdit> self(this);
        rp::guarded([this] { closeEditor(Close::Commit); }, this);
        if (self && hasFocus())
            focusNeighbour(next);
        return true;
    }
    // Other keys move in an open list; anything else goes on to the editor.
    return listOpen && navigateList(e);
}

bool TVAEdit::navigateList(QKeyEvent *e)
{
    // A page is one row less than the visible rows: a 240-pixel viewport of 20-pixel rows gives
    // 11. With no current row, Up and Down both go to row 0 and PageDown to the page size. Rows
    // are clamped, and the key is consumed even for an empty list.
    const int rows = m_listModel->rowCount();
    const int current = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
    const int rowHeight = qMax(1, m_list->sizeHintForRow(0));
    const int page = qMax(1, m_list->viewport()->height() / rowHeight - 1);
    int row;
    switch (e->key()) {
    case Qt::Key_Up: row = current < 0 ? 0 : current - 1; break;
    case Qt::Key_Down: row = current + 1; break;
    case Qt::Key_PageUp: row = current - page; break;
    case Qt::Key_PageDown: row = current < 0 ? page : current + page; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = rows - 1; break;
    default: return false;
    }
    if (rows > 0) {
        row = qBound(0, row, rows - 1);
        const QModelIndex index = m_listModel->index(row);
        m_list->setCurrentIndex(index);
        m_list->scrollTo(index);
    }
    return true;
}

// --- Drop-downs -----------------------------------------------------------------

bool TVAEdit::IsDroppedDown() const
{
    return (m_list && m_list->isVisible()) || (m_calendar && m_calendar->isVisible());
}

void TVAEdit::DropDown()
{
    // The editor opens first, since the popups work on its text; a date gets the calendar, other
    // types the list only when there are items.
    if (!canEdit())
        return;
    OpenEditor();
    if (!m_editing)
        return;
    if (m_valueType == vtDate)
        showCalendar();
    else if (hasList())
        showList();
}

QStringList TVAEdit::ShownItems() const
{
    return m_listModel ? m_listModel->stringList() : QStringList();
}

// The list is built once as a popup window that never takes focus; its focus proxy is the editor,
// so typing goes on there. Hovering moves the current item.
void TVAEdit::showList()
{
    if (!m_list) {
        m_list = new QListView(this);
        m_list->setObjectName(u"list"_s);
        m_list->setWindowFlags(Qt::Popup);
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setUniformItemSizes(true);
        m_list->setMouseTracking(true);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_listModel = new QStringListModel(m_list);
        m_list->setModel(m_listModel);
        m_list->installEventFilter(this);
        connect(m_list, &QListView::clicked, this, &TVAEdit::chooseListItem);
        connect(m_list, &QListView::entered, m_list, [this](const QModelIndex &i) { m_list->setCurrentIndex(i); });
    }
    m_list->setFocusProxy(editor());
    m_list->setFont(font());
    // Each opening starts unfiltered and marks the item matching the editor text.
    m_filter.Reset();
    fillList(false);
    m_list->show();
}

// Filters the open list by the editor text; while a filter applies, the first hit becomes current.
void TVAEdit::refilter()
{
    if (!m_list || !m_list->isVisible())
        return;
    m_filter.Apply(editorValue());
    fillList(m_filter.Filtering());
}

void TVAEdit::fillList(bool selectFirst)
{
    const QStringList &items = m_filter.Items();
    QStringList shown;
    shown.reserve(m_filter.Shown().size());
    for (int i : m_filter.Shown())
        shown << items[i];
    m_listModel->setStringList(shown);
    // The current row is the first shown item when asked, else the first item matching the editor
    // text, else none, with the selection cleared so Enter takes no item.
    int row = -1;
    if (selectFirst && !shown.isEmpty()) {
        row = 0;
    } else {
        const QString text = editorValue();
        for (int i = 0; i < shown.size() && row < 0; ++i)
            if (Formats::sameText(shown[i], text))
                row = i;
    }
    if (row >= 0) {
        m_list->setCurrentIndex(m_listModel->index(row));
        m_list->scrollTo(m_listModel->index(row), QAbstractItemView::PositionAtCenter);
    } else {
        m_list->setCurrentIndex(QModelIndex());
        m_list->clearSelection();
    }
    // The height fits 1 to 12 rows: 30 items of 18-pixel rows with a 1-pixel frame give 12*18 + 2
    // = 218. An empty list keeps one row of the font height plus 4. The width is the value width,
    // at least 160.
    const int rowHeight = shown.isEmpty() ? QFontMetrics(font()).height() + 4 : qMax(1, m_list->sizeHintForRow(0));
    const int rows = qBound(1, int(shown.size()), kListRows);
    const int frame = 2 * m_list->frameWidth();
    placePopup(m_list, QSize(qMax(ValueRect().width(), 160), rows * rowHeight + frame));
}

void TVAEdit::placePopup(QWidget *popup, QSize size)
{
    const QRect vr = ValueRect();
    // Below the value; moved above when it would pass the screen bottom and fits above, and
    // shifted left to keep its right edge on screen.
    QPoint pos = mapToGlobal(vr.bottomLeft() + QPoint(0, 1));
    if (const QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        if (pos.y() + size.height() > avail.bottom() && mapToGlobal(vr.topLeft()).y() - size.height() >= avail.top())
            pos = mapToGlobal(vr.topLeft()) - QPoint(0, size.height());
        if (pos.x() + size.width() > avail.right())
            pos.setX(qMax(avail.left(), avail.right() - size.width()));
    }
    popup->setGeometry(QRect(pos, size));
}

// A clicked item goes into the editor and is committed.
void TVAEdit::chooseListItem(const QModelIndex &index)
{
    if (!index.isValid() || !m_editing)
        return;
    setEditorValue(index.data().toString());
    rp::guarded([this] { closeEditor(Close::Commit); }, this);
}

void TVAEdit::showCalendar()
{
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(u"calendar"_s);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m_calendar->setGridVisible(true);
        m_calendar->installEventFilter(this);
        for (QWidget *child : m_calendar->findChildren<QWidget *>())
            child->installEventFilter(this);
        connect(m_calendar, &QCalendarWidget::clicked, this, &TVAEdit::chooseDate);
        connect(m_calendar, &QCalendarWidget::activated, this, &TVAEdit::chooseDate);
    }
    m_calendar->setLocale(Formats::locale());
    m_calendar->setFirstDayOfWeek(Formats::locale().firstDayOfWeek());
    // The start date is the editor text, else the stored value when it is a real date, else today.
    QDate date = Formats::textToDateTime(NormalizeDateText(editorValue())).date();
    if (!date.isValid() && m_value.AsDate() > 1)
        date = fromDaySerial(m_value.AsDate()).date();
    if (!date.isValid())
        date = QDate::currentDate();
    m_calendar->setSelectedDate(date);
    placePopup(m_calendar, m_calendar->sizeHint());
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void TVAEdit::chooseDate(const QDate &date)
{
    if (!m_editing)
        return;
    // A chosen date is written as text and committed like a typed one.
    setEditorValue(Formats::dateToText(date));
    rp::guarded([this] { closeEditor(Close::Commit); }, this);
}

void TVAEdit::hidePopups()
{
    if (m_list && m_list->isVisible())
        m_list->hide();
    if (m_calendar && m_calendar->isVisible())
        m_calendar->hide();
}

// --- Event routing ------------------------------------------------------------

bool TVAEdit::eventFilter(QObject *watched, QEvent *e)
{
    const QEvent::Type type = e->type();

    // The application-wide watch of an open editor: a press anywhere else
    // stores the edit first.
    // Not while a popup is open: a click there (the editor's own context
    // menu, say) belongs to the popup, and one outside only closes it.
    if (type == QEvent::MouseButtonPress && m_editing && watched->isWidgetType() && !QApplication::activePopupWidget()) {
        // The editor is a child, so isAncestorOf counts it as own, and presses in the list or
        // calendar are own as well.
        auto *target = static_cast<QWidget *>(watched);
        const bool own = target == this || isAncestorOf(target) || (m_list && (target == m_list || m_list->isAncestorOf(target)))
                         || (m_calendar && (target == m_calendar || m_calendar->isAncestorOf(target)));
        if (!own)
            rp::guarded([this] { closeEditor(Close::Commit); }, this);
    }

    // Editor events: keys go to editorKey, and returning false passes unhandled ones on to the
    // editor.
    if (watched == editor() && watched) {
        switch (type) {
        case QEvent::KeyPress:
            return editorKey(static_cast<QKeyEvent *>(e));
        case QEvent::ShortcutOverride: {
            auto *ke = static_cast<QKeyEvent *>(e);
            const int key = ke->key();
            const bool listOpen = m_list && m_list->isVisible();
            // These keys are claimed from window shortcuts; the list movement keys only while the
            // list is open.
            if (key == Qt::Key_Escape || isEnter(key) || isDropDownKey(ke)
                || (listOpen && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp
                                 || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End))) {
                e->accept();
                return true;
            }
            break;
        }
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
            // A popup of ours opening, or the whole window losing the
            // keyboard, does not end the edit.
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || m_closing || !m_editing)
                break;
            // Focus moving into the calendar's or list's own children keeps the edit; anywhere
            // else commits without pulling the focus back.
            QWidget *to = QApplication::focusWidget();
            if (to && ((m_list && m_list->isAncestorOf(to)) || (m_calendar && m_calendar->isAncestorOf(to))))
                break;
            rp::guarded([this] { closeEditor(Close::Commit, false); }, this);
            break;
        }
        default:
            break;
        }
        return false;
    }

    // From here only list and calendar events are handled; the calendar counts its child widgets
    // too.
    const bool inList = m_list && watched == m_list;
    const bool inCalendar = m_calendar && (watched == m_calendar || m_calendar->isAncestorOf(qobject_cast<QWidget *>(watched)));
    if (!inList && !inCalendar)
        return QWidget::eventFilter(watched, e);

    if (type == QEvent::MouseButtonPress) {
        // A press outside the popup only closes it (the list view would not
        // close by itself); the editor stays open with what was typed.
        auto *popup = inList ? static_cast<QWidget *>(m_list) : static_cast<QWidget *>(m_calendar);
        const QPoint global = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
        // A Qt::Popup receives presses outside itself while open, with a position outside its
        // rect; such a press only hides the popup.
        if (watched == popup && !popup->rect().contains(popup->mapFromGlobal(global))) {
            popup->hide();
            return true;
        }
        return false;
    }
    if (type != QEvent::KeyPress)
        return false;
    auto *ke = static_cast<QKeyEvent *>(e);
    // In the calendar, Escape ends the whole edit unsaved and the drop-down key only closes the
    // calendar; other keys work the calendar.
    if (inCalendar) {
        if (ke->key() == Qt::Key_Escape) {
            closeEditor(Close::Cancel);
            return true;
        }
        if (isDropDownKey(ke)) {
            hidePopups();
            return true;
        }
        return false;
    }
    // The list takes the keys while it is open: it moves and chooses, and
    // passes typing on to the editor, whose text filters it.
    if (editorKey(ke))
        return true;
    // Keys editorKey did not take, such as typing, are sent to the editor, whose text then
    // refilters the list; the list never handles keys itself.
    if (QWidget *w = editor())
        QCoreApplication::sendEvent(w, ke);
    return true;
}

} // namespace rp::grid
