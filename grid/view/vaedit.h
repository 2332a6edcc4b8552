#pragma once

// TVAEdit: the program's labelled input field. It draws its caption and its
// value itself, holds the value typed (ValueType) and opens an editor only
// while the user edits: a one-line edit or a memo, with a drop-down list of
// Strings (filtered by the words typed) or, for dates, a calendar.
//
//   auto *e = new TVAEdit(u"Гарантія:"_s, vtString, this);
//   e->setObjectName(u"VAEdit1"_s);
//   e->SetStrings({u"Всі"_s, u"Гарантійні"_s});
//   e->SetItemIndex(0);
//   e->OnValidate = [this](TVAEdit *, const QVariant &old) { search(); };
//   ... e->Value()->AsString(), e->ItemIndex(), e->DisplayText()
//
// Code writes the value through Value() (repaints, fires nothing); the
// user's commits go through SetFromText, which fires OnValidate when the
// value changed and OnAnyValidate always.

#include "grid/value.h"
#include "grid/view/vaedit_text.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class QCalendarWidget;
class QDate;
class QLineEdit;
class QListView;
class QModelIndex;
class QPlainTextEdit;
class QStringListModel;
class QTimer;

namespace rp::grid {

enum TCaptionType {
    ctVisible,  // always shown
    ctAutoHide, // a 5-pixel strip that opens while the mouse is over it
    ctHide,     // no caption; the value takes the whole control
};

enum TCaptionPos {
    cpTop,
    cpLeft,
};

enum TVAEditEditorType {
    eetEdit, // one line
    eetMemo, // several lines; Enter breaks the line, Ctrl+Enter commits
};

class TVAEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TVAEdit(QWidget *parent = nullptr);
    TVAEdit(const QString &caption, TVAValueType type, QWidget *parent = nullptr);
    ~TVAEdit() override;

    // --- The value ---------------------------------------------------------

    // The typed value of the current ValueType. Reading and writing through
    // it repaints the control and fires no validation event. Each type has a
    // cell of its own: changing ValueType switches cells, nothing converts.
    TValue *Value();
    const TValue *Value() const;
    TVAValueType ValueType() const { return m_valueType; }
    void SetValueType(TVAValueType type);

    // The position in Strings of the first item equal to the value's text
    // (letter case ignored), -1 when there is none. Writing a position out of
    // range clears the value (a number becomes 0).
    int ItemIndex() const;
    void SetItemIndex(int index);

    // The value as it is shown: a float by a Mask beginning with "%", a date
    // in the short date format (nothing for 1 and below), an object as
    // nothing, anything else as its text.
    QString DisplayText() const;

    // The user's commit of a text (also the clear button and Delete):
    // stores it, fires OnValidate(this, old text) when the value's text
    // changed, then OnAnyValidate(this, old text), and marks the control
    // modified. For dates the old text is a date text and the new one a day
    // number, so every commit of a date counts as a change.
    void SetFromText(const QString &text);

    // True after the user committed a value (with CanSetModifyd).
    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    bool CanSetModifyd() const { return m_canSetModified; }
    void SetCanSetModifyd(bool can) { m_canSetModified = can; }

    // --- Events (called only when set; sender first) -----------------------

    std::function<void(TVAEdit *sender, const QVariant &oldValue)> OnValidate;
    std::function<void(TVAEdit *sender, const QVariant &oldValue)> OnAnyValidate;
    // A button of the control was pressed (the clear button, after clearing).
    std::function<void(TVAEdit *sender)> OnButtonClick;

    // --- Caption ------------------------------------------------------------

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    TCaptionType CaptionType() const { return m_captionType; }
    void SetCaptionType(TCaptionType type);
    TCaptionPos CaptionPos() const { return m_captionPos; }
    void SetCaptionPos(TCaptionPos pos);
    Qt::Alignment CaptionAlignment() const { return m_captionAlignment; }
    void SetCaptionAlignment(Qt::Alignment alignment);
    // Width of a left caption; 0 (the default) takes the caption's text
    // width. Forms set one width on a column of controls to align the values.
    int CaptionWidth() const { return m_captionWidth; }
    void SetCaptionWidth(int width);
    QFont CaptionFont() const { return m_captionFont; }
    void SetCaptionFont(const QFont &font);
    QColor CaptionFontColor() const { return m_captionFontColor; }
    void SetCaptionFontColor(const QColor &color);
    QFont CaptionFontMouse() const { return m_captionFontMouse; }
    void SetCaptionFontMouse(const QFont &font);
    QColor CaptionFontMouseColor() const { return m_captionFontMouseColor; }
    void SetCaptionFontMouseColor(const QColor &color);
    // Background of the caption; invalid gives the button face.
    QColor CaptionColor() const { return m_captionColor; }
    void SetCaptionColor(const QColor &color);
    bool MouseHiglight() const { return m_mouseHighlight; }
    void SetMouseHiglight(bool on);

    // --- Behaviour and look ----------------------------------------------------

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    TVAEditEditorType EditorType() const { return m_editorType; }
    void SetEditorType(TVAEditEditorType type);
    QStringList Strings() const { return m_filter.Items(); }
    void SetStrings(const QStringList &items);
    // Display format of vtFloat values when it begins with "%" ("%10.2n").
    QString Mask() const { return m_mask; }
    void SetMask(const QString &mask);
    bool HideBorder() const { return m_hideBorder; }
    void SetHideBorder(bool hide);
    bool ShowClearButtom() const { return m_showClear; }
    void SetShowClearButtom(bool show);
    // Padding between the border and the value text.
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    // Background of the value; invalid (the default) gives the input field
    // colour while the value can be edited and the button face otherwise.
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    // Colour of the value text; invalid gives the palette's.
    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor &color);
    // Characters a text must exceed before it filters the drop-down list;
    // -1 (default): 0 for lists of up to 3000 items, 2 for longer ones.
    int FilterMinLength() const { return m_filter.MinLength(); }
    void SetFilterMinLength(int length) { m_filter.SetMinLength(length); }

    // --- Editing --------------------------------------------------------------

    bool IsEditing() const { return m_editing; }
    // Opens the editor with DisplayText, all of it selected (not when the
    // control is read-only or disabled).
    void OpenEditor();
    // Opens the editor and the drop-down: the calendar for dates, otherwise
    // the list of Strings.
    void DropDown();
    bool IsDroppedDown() const;
    // Stores what the open editor holds, as leaving the control does. For
    // actions that run without taking the focus (shortcuts).
    void ApplyEditor();
    // Closes the editor without storing.
    void CancelEditor();
    // The Delete key: clears the value through SetFromText ("" for text,
    // "0" for numbers, booleans and dates; nothing for objects).
    void Clear();

    // The parts the editing shows, for tests and forms that need them
    // (created on demand; null before).
    QLineEdit *LineEditor() const { return m_line; }
    QPlainTextEdit *MemoEditor() const { return m_memo; }
    QListView *ListBox() const { return m_list; }
    QCalendarWidget *Calendar() const { return m_calendar; }
    // The items the open list shows, in order.
    QStringList ShownItems() const;

    // --- Geometry ---------------------------------------------------------

    QRect CaptionRect() const;
    QRect ValueRect() const;
    // The rightmost 15 pixels of the value area that open the drop-down;
    // present with a left caption for dates and for controls with a list,
    // while the value can be edited.
    QRect DropDownRect() const;
    QRect ClearButtonRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Close { Commit, Cancel };

    void init();
    bool canEdit() const;
    bool hasList() const { return !m_filter.Items().isEmpty(); }
    QString editorText() const;
    QWidget *editor() const;
    QString editorValue() const;
    void setEditorValue(const QString &text);
    void ensureEditor();
    void placeEditor();
    void openEditorFor(QKeyEvent *typed);
    void closeEditor(Close how, bool keepFocus = true);
    void commitText(const QString &text);
    bool editorKey(QKeyEvent *event);
    bool navigateList(QKeyEvent *event);
    bool wantsKey(const QKeyEvent *event) const;
    void focusNeighbour(bool next);

    void showList();
    void refilter();
    void fillList(bool selectFirst);
    void placePopup(QWidget *popup, QSize size);
    void chooseListItem(const QModelIndex &index);
    void showCalendar();
    void chooseDate(const QDate &date);
    void hidePopups();

    int fullCaptionWidth() const;
    int captionHeight() const;
    int captionExtent() const; // current width (cpLeft) or height (cpTop)
    QRect innerRect() const;   // the value's text area: inside the border, left of the buttons
    bool overCaption(const QPoint &pos) const;
    void setMouseOverCaption(bool over);
    void animateCaption();

    QString m_caption;
    TCaptionType m_captionType = ctVisible;
    TCaptionPos m_captionPos = cpLeft;
    Qt::Alignment m_captionAlignment = Qt::AlignLeft;
    int m_captionWidth = 0;
    QFont m_captionFont;
    QColor m_captionFontColor;
    QFont m_captionFontMouse;
    QColor m_captionFontMouseColor;
    QColor m_captionColor;
    bool m_mouseHighlight = true;
    bool m_mouseOverCaption = false;

    TVAValueType m_valueType = vtString;
    bool m_readOnly = false;
    TVAEditEditorType m_editorType = eetEdit;
    QString m_mask;
    bool m_hideBorder = false;
    bool m_showClear = false;
    int m_borderWidth = 2;
    QColor m_color;
    QColor m_fontColor;
    bool m_modified = false;
    bool m_canSetModified = true;

    // One cell of every type and the handle aimed at the current one.
    QString m_text;
    qint32 m_integer = 0;
    double m_float = 0;
    double m_date = 0;
    bool m_boolean = false;
    qint64 m_int64 = 0;
    TObjectRef m_object = nullptr;
    mutable TValue m_value;

    TListFilter m_filter;
    bool m_editing = false;
    bool m_closing = false;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QListView *m_list = nullptr;
    QStringListModel *m_listModel = nullptr;
    QCalendarWidget *m_calendar = nullptr;

    // Caption animation of ctAutoHide: 0..10 tenths open.
    QTimer *m_animation = nullptr;
    QTimer *m_closeDelay = nullptr;
    int m_captionOpen = 0;
    int m_captionTarget = 0;
};

} // namespace rp::grid
