/*
 * TMsgDlgForm is a message dialog with a type icon and a read-only message box. Below the message
 * come either a row of buttons or, for errors, an OK and a details toggle beside the message, plus
 * a hidden details pane. Init builds every widget and sizes the message text against the screen's
 * work area. showEvent centers the dialog on the first show, and applySizeLimits locks or frees
 * the size. ToggleDetails shows or hides the details and reapplies those limits. Every button ends
 * the dialog with its result code. Closing ends it with mrCancel, and Ctrl+C copies the message
 * and details.
 */
#include "MsgDlgForm.h"

#include "Utils.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace Zelkan {

namespace {

// Metrics given for 120 pixels per inch, scaled to the screen's.
constexpr int kMinButtonWidth = 70;
constexpr int kButtonGap = 10;
constexpr int kButtonShrink = 8;
constexpr int kIconOffset = 5;
constexpr int kIconArea = 42;
constexpr int kMessageMargin = 5;
constexpr int kDetailsMargin = 8;

// One row of kButtons, pairing a caption with the code passed to done().
struct TButtonKind
{
    const char *caption;
    int result;
};

// Captions and result codes by button kind, in the order of the row.
const TButtonKind kButtons[] = {
    { "Да", 6 },
    { "Нет", 2 },
    { "ОK", 1 },
    { "Нет", 2 },
    { "Отмена", 3 },
    { "Повторить", 4 },
    { "Игнорировать", 5 },
    { "Все", 12 },
    { "Нет для всех", 13 },
    { "Да для всех", 14 },
    { "", 0 },
    { "Закрыть", 8 },
};

// At 120 dpi the factor is 1.0; at 96 dpi it is 0.8, so the 70-pixel minimum button width becomes
// 56.
double scale(const QWidget *widget)
{
    return widget->logicalDpiX() / 120.0;
}

QRect workArea(const QWidget *widget)
{
    const QScreen *screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    // Without any screen, a 1024 by 768 area is assumed.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QStyle::StandardPixmap iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case mtConfirmation:
        break;
    }
    // Confirmation dialogs get the question icon.
    return QStyle::SP_MessageBoxQuestion;
}

// A text box whose preferred height is what its text needs, not Qt's default.
class TTextBox final : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    QSize sizeHint() const override { return { QPlainTextEdit::sizeHint().width(), PreferredHeight }; }
    // The default of 60 holds until Init sets the height the details need.
    int PreferredHeight = 60;
};

TTextBox *readOnlyBox(QWidget *parent, bool framed)
{
    auto *box = new TTextBox(parent);
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse); // no text cursor
    box->setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return box;
}

} // namespace

QString TMsgDlgForm::Caption(TMsgDlgBtn button)
{
    // Indexes kButtons by the button's value, so the value must lie within the table.
    return QString::fromUtf8(kButtons[button].caption);
}

int TMsgDlgForm::Result(TMsgDlgBtn button)
{
    return kButtons[button].result;
}

TMsgDlgForm::TMsgDlgForm(
    TMsgDlgType type, const QString &message, const QString &details, TMsgDlgButtons buttons, QWidget *parent)
    : QDialog(parent)
    , FDlgType(type)
    , FMsg(message)
    , FInfo(details)
    , FBtns(buttons)
{
    Init();
}

void TMsgDlgForm::Init()
{
    setWindowTitle(ApplicationName);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QApplication::font("QMessageBox")); // the system's message font
    const double s = scale(this);
    const QRect screen = workArea(this);

    // Message text: trimmed, "Ошибка" for an empty error, ending in a point.
    FMsg = FMsg.trimmed();
    if (FMsg.isEmpty() && FDlgType == mtError)
        FMsg = QStringLiteral("Ошибка");
    // For example, "Saved" becomes "Saved.", while a message ending in "?" is left as it is.
    if (!FMsg.isEmpty() && !QStringLiteral(".!?").contains(FMsg.back()))
        FMsg += QLatin1Char('.');

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(int(kIconOffset * s), 10, 10, 10);
    auto *icon = new QLabel(top);
    icon->setPixmap(style()->standardIcon(iconOf(FDlgType)).pixmap(32, 32));
    icon->setFixedWidth(kIconArea);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    topLayout->addWidget(icon, 0, Qt::AlignTop);

    FMessageBox = readOnlyBox(top, false);
    FMessageBox->setPlainText(FMsg);
    FMessageBox->document()->setDocumentMargin(kMessageMargin);
    QPalette palette = FMessageBox->palette();
    // Painting the box in the window's color makes the message look like plain dialog text.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    FMessageBox->setPalette(palette);
    topLayout->addWidget(FMessageBox, 1);

    // The message's size: one line when it fits, else wrapped at the widest allowed width
    // and cut to a third of the screen with a scroll bar.
    const QFontMetrics metrics(FMessageBox->font());
    // For example, on a 1920-pixel-wide work area the text may be at most 960 - 42 - 60 = 858
    // pixels wide before it wraps.
    const int widest = screen.width() / 2 - kIconArea - 60;
    const int margins = 2 * kMessageMargin + 8;
    const QRect oneLine = metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, FMsg);
    int textWidth = oneLine.width();
    int textHeight = oneLine.height();
    if (textWidth > widest) {
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, widest, 1000000), Qt::TextWordWrap, FMsg);
        textWidth = widest;
        textHeight = wrapped.height();
    }
    const int buttonRow = FBtns.isEmpty() || FDlgType == mtError ? 0 : int(40 * s);
    // For example, with a 1080-pixel-high area at 96 dpi, the button row is 32, so the message may
    // be 360 - 32 - 70 = 258 pixels high.
    const int allowed = screen.height() / 3 - buttonRow - 10 - 60;
    if (textHeight > allowed) {
        textHeight = allowed;
        FMessageBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The scroll bar's width is added so the text keeps the width it was measured at.
        textWidth += FMessageBox->verticalScrollBar()->sizeHint().width();
    } else {
        FMessageBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    FMessageBox->setFixedSize(textWidth + margins, textHeight + margins);

    // Error dialogs ignore the requested buttons. They always get OK, which ends with mrOk, and a
    // details toggle that is enabled only when there are details.
    if (FDlgType == mtError) {
        auto *column = new QVBoxLayout;
        auto *ok = new QPushButton(QStringLiteral("OK"), top);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
        FDetailsButton = new QPushButton(QStringLiteral(">>"), top);
        FDetailsButton->setEnabled(!FInfo.isEmpty());
        connect(FDetailsButton, &QPushButton::clicked, this, &TMsgDlgForm::ToggleDetails);
        column->addWidget(ok);
        column->addWidget(FDetailsButton);
        column->addStretch();
        topLayout->addLayout(column);
        FButtons << ok;
    }
    layout->addWidget(top);

    if (!FBtns.isEmpty() && FDlgType != mtError) {
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, int(kButtonShrink * s / 2), 10, int(kButtonShrink * s / 2));
        rowLayout->setSpacing(int(kButtonGap * s));
        rowLayout->addStretch();
        // Buttons are laid out in the fixed kind order, not in the order they were requested.
        for (int kind = mbYes; kind <= mbClose; ++kind) {
            const auto button = static_cast<TMsgDlgBtn>(kind);
            if (!FBtns.contains(button))
                continue;
            auto *push = new QPushButton(Caption(button), row);
            push->setFixedWidth(
                qMax(push->fontMetrics().horizontalAdvance(push->text()) + 10, int(kMinButtonWidth * s)));
            // Yes, OK and Abort are marked as default whenever they are shown.
            push->setDefault(button == mbYes || button == mbOK || button == mbAbort);
            const int result = Result(button);
            connect(push, &QPushButton::clicked, this, [this, result] { done(result); });
            rowLayout->addWidget(push);
            FButtons << push;
        }
        rowLayout->addStretch();
        layout->addWidget(row);
    }

    // The details pane is built for every type but stays hidden until ToggleDetails shows it.
    FDetailsArea = new QWidget(this);
    auto *detailsLayout = new QVBoxLayout(FDetailsArea);
    detailsLayout->setContentsMargins(kDetailsMargin, 0, kDetailsMargin, kDetailsMargin);
    TTextBox *details = readOnlyBox(FDetailsArea, true);
    FDetailsBox = details;
    FDetailsBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FDetailsBox->setPlainText(FInfo);
    // The text's wrapped height, at most a third of the screen.
    const int detailsWidth = qMax(FMessageBox->width() - FDetailsBox->verticalScrollBar()->sizeHint().width(), 100);
    // For example, details measuring 500 pixels on a 900-pixel-high screen give max(60, min(520,
    // 300)) = 300.
    details->PreferredHeight = qBound(60,
        FDetailsBox->fontMetrics().boundingRect(QRect(0, 0, detailsWidth, 1000000), Qt::TextWordWrap, FInfo).height()
            + 20,
        screen.height() / 3);
    detailsLayout->addWidget(FDetailsBox);
    FDetailsArea->hide();
    layout->addWidget(FDetailsArea);

    if (FDlgType == mtError)
        QApplication::beep();
    layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    adjustSize();
}

void TMsgDlgForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FInitWidth is still 0 only on the first show, so centering and the limits happen once. That
    // first width later serves as the error dialog's minimum width.
    if (FInitWidth == 0) {
        FInitWidth = width();
        const QRect screen = workArea(this);
        move(screen.center() - rect().center());
        applySizeLimits();
    }
}

void TMsgDlgForm::applySizeLimits()
{
    adjustSize();
    // Non-error dialogs are locked to their natural size.
    if (FDlgType != mtError) {
        setFixedSize(size());
        return;
    }
    setMinimumWidth(FInitWidth);
    setMaximumWidth(QWIDGETSIZE_MAX);
    if (DetailsOpen()) {
        const int top = height() - FDetailsArea->height();
        // With details open, the height may shrink until the details have half their height left,
        // but by no more than 100 pixels.
        setMinimumHeight(top + qMin(FDetailsArea->height() / 2, 100));
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(height());
    }
}

QString TMsgDlgForm::DlgMessage() const
{
    return FMsg;
}

bool TMsgDlgForm::DetailsOpen() const
{
    return !FDetailsArea->isHidden();
}

void TMsgDlgForm::ToggleDetails()
{
    // The height limits are cleared first; otherwise the fixed height of the closed state would
    // stop adjustSize from growing the dialog.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    FDetailsArea->setVisible(!DetailsOpen());
    if (FDetailsButton)
        FDetailsButton->setText(DetailsOpen() ? QStringLiteral("<<") : QStringLiteral(">>"));
    applySizeLimits();
}

QString TMsgDlgForm::CopyText() const
{
    // With empty details, the trailing CR LF is trimmed away.
    return (FMsg + QStringLiteral("\r\n") + FInfo).trimmed();
}

QList<QPushButton *> TMsgDlgForm::Buttons() const
{
    return FButtons;
}

bool TMsgDlgForm::MessageScrolls() const
{
    // True only when Init had to cut the message's height.
    return FMessageBox->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

void TMsgDlgForm::keyPressEvent(QKeyEvent *event)
{
    // The copy shortcut is handled here and is not passed on to QDialog.
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(CopyText());
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMsgDlgForm::reject()
{
    // Escape and the close button both end with mrCancel, even for an error dialog.
    done(mrCancel);
}

} // namespace Zelkan
