#pragma once

#include "ZelkanExport.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>

namespace Zelkan {

/// Root of every exception the client raises. Besides the message, each class names
/// itself (`ClassName`), which is what the log writes in front of the message, and can
/// copy and re-raise itself with its dynamic type, so that an error handed over by
/// reference (job callbacks) is raised later as what it was.
class ZELKAN_EXPORT Exception : public std::exception
{
public:
    explicit Exception(const QString &message);

    virtual QString ClassName() const;
    QString Message() const { return m_message; }
    void SetMessage(const QString &message);

    virtual std::unique_ptr<Exception> Clone() const;
    [[noreturn]] virtual void Raise() const;

    /// The message as UTF-8, for code that only knows std::exception.
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// Declares the three per-class members of an exception type in one place.
#define ZELKAN_EXCEPTION_CLASS(Name)                                                                                   \
    QString ClassName() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#Name);                                                                                  \
    }                                                                                                                  \
    std::unique_ptr<Exception> Clone() const override                                                                  \
    {                                                                                                                  \
        return std::make_unique<Name>(*this);                                                                          \
    }                                                                                                                  \
    [[noreturn]] void Raise() const override                                                                           \
    {                                                                                                                  \
        throw *this;                                                                                                   \
    }

/// The silent abort: ends an operation the user declined; no handler reports it.
class ZELKAN_EXPORT EAbort : public Exception
{
public:
    EAbort()
        : Exception(QStringLiteral("Operation aborted"))
    {
    }
    ZELKAN_EXCEPTION_CLASS(EAbort)
};

/// A text that does not convert to a number, date or time.
class ZELKAN_EXPORT EConvertError : public Exception
{
public:
    using Exception::Exception;
    ZELKAN_EXCEPTION_CLASS(EConvertError)
};

/// A file that cannot be opened or created.
class ZELKAN_EXPORT EFOpenError : public Exception
{
public:
    using Exception::Exception;
    ZELKAN_EXCEPTION_CLASS(EFOpenError)
};

/// Reading, writing or closing a file, or creating a folder, failed.
class ZELKAN_EXPORT EInOutError : public Exception
{
public:
    using Exception::Exception;
    ZELKAN_EXCEPTION_CLASS(EInOutError)
};

/// A broken internal assumption.
class ZELKAN_EXPORT EAssertionFailed : public Exception
{
public:
    using Exception::Exception;
    ZELKAN_EXCEPTION_CLASS(EAssertionFailed)
};

/// A COM status error: a message with the 32-bit status a caller across a component
/// boundary sees. `HelpContext` is kept for the contract and is always 0 here.
class ZELKAN_EXPORT EOleSysError : public Exception
{
public:
    EOleSysError(const QString &message, qint32 errorCode);
    ZELKAN_EXCEPTION_CLASS(EOleSysError)

    qint32 ErrorCode() const { return m_errorCode; }
    int HelpContext() const { return 0; }

protected:
    void SetErrorCode(qint32 errorCode) { m_errorCode = errorCode; }

private:
    qint32 m_errorCode;
};

/// An error raised by a component behind an automation interface; its message may be an
/// error description document, which the message dialog reads back.
class ZELKAN_EXPORT EOleException : public EOleSysError
{
public:
    EOleException(const QString &message, qint32 errorCode, const QString &source);
    ZELKAN_EXCEPTION_CLASS(EOleException)

    QString Source() const { return m_source; }

private:
    QString m_source;
};

/// The message of any exception: `Message()` for ours, `what()` for the others.
ZELKAN_EXPORT QString ExceptionMessage(const std::exception &e);

/// The class name of any exception as the log writes it.
ZELKAN_EXPORT QString ExceptionClassName(const std::exception &e);

} // namespace Zelkan
