/*
 * Holds the process-wide presenter and supplies a default with no window, which writes to standard
 * error. SetPresenter replaces the installed one and Presenter hands out a reference to it, so a
 * reference kept across SetPresenter may point at a presenter that no longer exists once no other
 * owner holds it.
 */
#include "Presenter.h"

#include <cstdio>

namespace Zelkan {

namespace {

class TSilentProgress final : public IUpdateProgress
{
public:
    void SetMaximum(int) override { }
    void SetStatus(const QString &) override { }
};

class TStandardErrorPresenter final : public IPresenter
{
public:
    int MessageBox(const QString &caption, const QString &text, int flags) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        // A Yes/No box answers No; every other box answers OK.
        return (flags & MB_YESNO) ? IDNO : IDOK;
    }

    int ShowDlg(TMsgDlgType, const QString &message, const QString &details, TMsgDlgButtons buttons) override
    {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        if (!details.isEmpty())
            std::fprintf(stderr, "%s\n", details.toLocal8Bit().constData());
        // Only an empty set or the lone OK gives mrOk; any other set, even one that holds OK with
        // other buttons, gives mrCancel.
        return buttons.isEmpty() || buttons == TMsgDlgButtons { mbOK } ? mrOk : mrCancel;
    }

    int ShowJobProgress(qint32, bool, QObject *) override { return mrNone; }

    std::unique_ptr<IUpdateProgress> ShowUpdateProgress(const QString &, const QString &) override
    {
        return std::make_unique<TSilentProgress>();
    }

    void CloseMainWindow() override { }
};

std::shared_ptr<IPresenter> &installed()
{
    // Built on first use, so Presenter works before any SetPresenter.
    static std::shared_ptr<IPresenter> presenter = std::make_shared<TStandardErrorPresenter>();
    return presenter;
}

} // namespace

void SetPresenter(std::shared_ptr<IPresenter> presenter)
{
    installed() = presenter ? std::move(presenter) : std::make_shared<TStandardErrorPresenter>();
}

IPresenter &Presenter()
{
    return *installed();
}

} // namespace Zelkan
