#pragma once

#include "Presenter.h"
#include "ZelkanExport.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace Zelkan {

/// The progress window of a client update: icon, status line and bar; no close box, on
/// top, centred on the screen. Only the Qt presenter creates it.
class ZELKAN_EXPORT TProgForm : public QDialog, public IUpdateProgress
{
public:
    TProgForm(const QString &caption, const QString &status);

    void SetMaximum(int maximum) override;
    void SetStatus(const QString &text) override;
    QString Status() const;
    int Position() const;

private:
    QLabel *StatusLabel;
    QProgressBar *ProgressBar;
};

} // namespace Zelkan
