#pragma once

#include "NError.h"
#include "ZelkanExport.h"

#include <QList>

#include <memory>

namespace Zelkan {

/// A component that takes charge of certain error codes. While a checker answers true
/// for a code, the user is not offered to ignore an ignorable error of that code.
/// Interface id {AD315A57-1A46-4BE9-98E4-743AEDAE89FC}.
class ZELKAN_EXPORT IErrorHandlerChecker
{
public:
    virtual ~IErrorHandlerChecker() = default;
    virtual bool CanHandle(qint32 code) = 0;
};

/// One registration: a counted reference to a checker.
struct TErrorManagerHoldUnit
{
    std::shared_ptr<IErrorHandlerChecker> Manager;
};

/// The process-wide list of registered checkers, in registration order. It comes into
/// being with the first registration and lives until the process ends.
class ZELKAN_EXPORT TErrorHandlersHolder
{
public:
    /// Appends a registration; the same checker may be registered, and is asked, twice.
    static void RegisterErrorHandlerManager(const std::shared_ptr<IErrorHandlerChecker> &Manager);
    /// Removes the first registration of this very checker; nothing when there is none.
    static void UnregisterErrorHandlerManager(const std::shared_ptr<IErrorHandlerChecker> &Manager);

    const QList<TErrorManagerHoldUnit> &Units() const { return FUnits; }

private:
    QList<TErrorManagerHoldUnit> FUnits;
};

/// The holder, or null before the first registration.
ZELKAN_EXPORT TErrorHandlersHolder *ErrorHandlersHolder();

/// Whether a registered checker takes charge of the error's code; checkers are asked in
/// registration order and the first true answer wins.
ZELKAN_EXPORT bool IsErrorHandled(const ENError &E);

} // namespace Zelkan
