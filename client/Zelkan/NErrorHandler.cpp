/*
 * Keeps a lazily created, process-wide holder of error-handler checkers and answers whether any of
 * them takes charge of an error's code. Only registration creates the holder; unregistering before
 * any registration does nothing, and IsErrorHandled then answers false.
 */
#include "NErrorHandler.h"

namespace Zelkan {

namespace {

std::unique_ptr<TErrorHandlersHolder> &holder()
{
    // Stays null until the first registration, which is how ErrorHandlersHolder can return null.
    static std::unique_ptr<TErrorHandlersHolder> instance;
    return instance;
}

} // namespace

void TErrorHandlersHolder::RegisterErrorHandlerManager(const std::shared_ptr<IErrorHandlerChecker> &Manager)
{
    if (!holder())
        holder() = std::make_unique<TErrorHandlersHolder>();
    holder()->FUnits.append({ Manager });
}

void TErrorHandlersHolder::UnregisterErrorHandlerManager(const std::shared_ptr<IErrorHandlerChecker> &Manager)
{
    if (!holder())
        return;
    QList<TErrorManagerHoldUnit> &units = holder()->FUnits;
    for (qsizetype i = 0; i < units.size(); ++i) {
        // Compares pointer identity, so only a registration of this very checker object matches.
        if (units.at(i).Manager == Manager) {
            units.removeAt(i);
            return;
        }
    }
}

TErrorHandlersHolder *ErrorHandlersHolder()
{
    return holder().get();
}

bool IsErrorHandled(const ENError &E)
{
    const TErrorHandlersHolder *current = ErrorHandlersHolder();
    if (!current)
        return false;
    // A copy, so a checker may unregister itself while it is asked.
    const QList<TErrorManagerHoldUnit> units = current->Units();
    for (const TErrorManagerHoldUnit &unit : units) {
        if (unit.Manager->CanHandle(E.Code()))
            return true;
    }
    return false;
}

} // namespace Zelkan
