#include "Presenter.h"

#include <cstdio>

namespace Zelkan {

namespace {

class TStandardErrorPresenter final : public IPresenter
{
public:
    int MessageBox(const QString &caption, const QString &text, int flags) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return (flags & MB_YESNO) ? IDNO : IDOK;
    }
};

std::shared_ptr<IPresenter> &installed()
{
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
