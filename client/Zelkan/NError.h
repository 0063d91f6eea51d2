#pragma once

#include "Exceptions.h"
#include "ZelkanExport.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

namespace Zelkan {

/// One condition the server allows the user to ignore: its code and the parameter that
/// narrows it.
struct TIgnoreParams
{
    QString Code;
    QString Param;

    bool operator==(const TIgnoreParams &) const = default;
};

/// The error of the system. Besides the raw `Message` it carries a numeric `Code` (-1
/// when the source gave none), the message for the user (`Msg`), the alternative message
/// shown as details (`AlterMsg`), extra information (`Params`) and, for errors decoded
/// from the server, what the server allows to ignore. `ErrorCode` is the status a caller
/// across a component boundary sees.
///
/// A marked text splits into its parts at the first "<ALTERMSG>" and "<EXINFO>":
/// "A<ALTERMSG>B<EXINFO>C" gives Msg A, AlterMsg B, Params C.
class ZELKAN_EXPORT ENError : public EOleSysError
{
public:
    /// From a marked text, with the given code (ErrorCode = -aCode).
    static ENError Create(const QString &AMsg, qint32 aCode);
    /// Message and alternative message given apart; code -1.
    static ENError Create(const QString &Msg, const QString &aAlterMsg);
    /// As Create(AMsg, -1), with the message of `E` as the alternative message. A copy of
    /// `E` is kept as the inner exception.
    static ENError CreateNested(const QString &AMsg, const Exception &E);
    /// A formatted message (see `Format`); code 0, ErrorCode 0.
    static ENError CreateFmt(const QString &AMsg, const QVariantList &Args);
    /// A formatted message; code 0, ErrorCode 1.
    static ENError CreateResFmt(const QString &Msg, const QVariantList &Args);
    /// Message and alternative message, with an error description document
    /// (ERROR with MESSAGE and ALTERMSG as CDATA) as the raw message.
    static ENError CreateWithDescription(const QString &AMsg, const QString &AlterMsg, qint32 aCode);
    /// Decodes a server error document, or a plain server error text whose characters 5
    /// to 8 give the code. Never raises.
    static ENError CreateFromServerResult(const QString &AMsg);

    ZELKAN_EXCEPTION_CLASS(ENError)

    qint32 Code() const { return FCode; }
    QString Msg() const { return FMsg; }
    QString AlterMsg() const { return FAlterMsg; }
    QString Params() const { return FParams; }
    void SetParams(const QString &params) { FParams = params; }
    /// What the server allows to ignore; present only on errors decoded from the server.
    const std::optional<QList<TIgnoreParams>> &IgnoreParams() const { return FIgnoreParams; }
    bool Ignorable() const { return FIgnorable; }
    /// The exception wrapped by CreateNested, or null.
    const Exception *InnerException() const { return FE.get(); }

private:
    ENError(const QString &message, qint32 errorCode, qint32 code);
    void SplitMarkedText(const QString &text);

    qint32 FCode;
    QString FParams;
    std::optional<QList<TIgnoreParams>> FIgnoreParams;
    bool FIgnorable = false;
    QString FMsg;
    QString FAlterMsg;
    std::shared_ptr<const Exception> FE;
};

} // namespace Zelkan
