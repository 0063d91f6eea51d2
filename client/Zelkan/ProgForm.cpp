/*
 * Builds and drives the update progress window. The constructor puts an icon beside a status label
 * stacked over a 0 to 100 bar, sizes the window and centres it on the primary screen when there is
 * one. SetMaximum then sets the scale, and each SetStatus changes the text and also counts one
 * step.
 */
#include "ProgForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace Zelkan {

TProgForm::TProgForm(const QString &caption, const QString &status)
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setMinimumWidth(420);
    auto *layout = new QHBoxLayout(this);
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    StatusLabel = new QLabel(status, this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0); // a new bar is "reset" (-1), not at 0
    column->addWidget(StatusLabel);
    column->addWidget(ProgressBar);
    layout->addLayout(column, 1);
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TProgForm::SetMaximum(int maximum)
{
    ProgressBar->setMaximum(maximum);
}

void TProgForm::SetStatus(const QString &text)
{
    // Each status counts as one step, capped at the maximum: with a maximum of 3, a fourth call
    // leaves the bar at 3.
    ProgressBar->setValue(qMin(ProgressBar->value() + 1, ProgressBar->maximum()));
    StatusLabel->setText(text);
    QCoreApplication::processEvents(); // repaint while the update works
}

QString TProgForm::Status() const
{
    return StatusLabel->text();
}

int TProgForm::Position() const
{
    return ProgressBar->value();
}

} // namespace Zelkan
