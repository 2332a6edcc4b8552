#pragma once

#include <QDialog>

class QLabel;
class QToolButton;

// "Про програму": a borderless box with the program's picture and version.
class TAboutForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *parent = nullptr);

    QLabel *Label1;            // "Версія : "
    QLabel *l_version;         // PROGRAM_VERSION
    QToolButton *SpeedButton1; // "Х"

    // The picture of the box, drawn for the program.
    static QPixmap Picture(const QSize &size, qreal devicePixelRatio = 1.0);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Without a frame the box is moved by dragging it anywhere.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint m_dragFrom;
    bool m_dragging = false;
};
