/*
 * Gives the exception root its message handling and its copy-and-rethrow support. The message is
 * also stored as UTF-8 so that what() can return a pointer that lives as long as the object. The
 * two free functions read a message and a class name from any std::exception, using our own
 * members where the object is one of ours.
 */
#include "Exceptions.h"

namespace Zelkan {

Exception::Exception(const QString &message)
{
    SetMessage(message);
}

QString Exception::ClassName() const
{
    return QStringLiteral("Exception");
}

void Exception::SetMessage(const QString &message)
{
    m_message = message;
    // The UTF-8 copy is refreshed together with the text so that what() always matches Message().
    m_utf8 = message.toUtf8();
}

std::unique_ptr<Exception> Exception::Clone() const
{
    return std::make_unique<Exception>(*this);
}

void Exception::Raise() const
{
    // Throws by the static type Exception; each subclass overrides this through
    // ZELKAN_EXCEPTION_CLASS so that the thrown copy keeps its own class.
    throw *this;
}

EOleSysError::EOleSysError(const QString &message, qint32 errorCode)
    : Exception(message)
    , m_errorCode(errorCode)
{
}

EOleException::EOleException(const QString &message, qint32 errorCode, const QString &source)
    : EOleSysError(message, errorCode)
    , m_source(source)
{
}

QString ExceptionMessage(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

QString ExceptionClassName(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->ClassName();
    return QStringLiteral("Exception");
}

} // namespace Zelkan
