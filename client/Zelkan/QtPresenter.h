#pragma once

#include "Presenter.h"
#include "ZelkanExport.h"

namespace Zelkan {

/// The presenter of the programs: Qt message boxes, the message dialog and the job
/// progress window. Needs a QApplication; install it with `SetPresenter`.
class ZELKAN_EXPORT TQtPresenter : public IPresenter
{
public:
    int MessageBox(const QString &caption, const QString &text, int flags) override;
    int ShowDlg(TMsgDlgType type, const QString &message, const QString &details, TMsgDlgButtons buttons) override;
    int ShowJobProgress(qint32 jobID, bool showLocalProgress, QObject *owner) override;
    std::unique_ptr<IUpdateProgress> ShowUpdateProgress(const QString &caption, const QString &status) override;
    void CloseMainWindow() override;
};

} // namespace Zelkan
