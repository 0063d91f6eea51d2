/*
 * Builds ENError values through static factories, each filling the user message, alternative
 * message, parameters and codes from its own source: marked text, separate strings, a formatted
 * pattern, a nested exception or a server error document. The private constructor sets only the
 * raw message, the ErrorCode handed to EOleSysError and Code; each factory then fills the
 * remaining parts.
 */
#include "NError.h"

#include "Format.h"
#include "NXMLUtils.h"
#include "XMLUtils.h"

namespace Zelkan {

namespace {

const QString kAlterMarker = QStringLiteral("<ALTERMSG>");
const QString kExInfoMarker = QStringLiteral("<EXINFO>");

} // namespace

ENError::ENError(const QString &message, qint32 errorCode, qint32 code)
    : EOleSysError(message, errorCode)
    , FCode(code)
{
}

// Only the first of each marker counts, and "<EXINFO>" is searched only after "<ALTERMSG>", so
// "A<EXINFO>B<ALTERMSG>C" gives Msg "A<EXINFO>B" and AlterMsg C.
void ENError::SplitMarkedText(const QString &text)
{
    QString rest = text;
    const qsizetype alter = text.indexOf(kAlterMarker);
    if (alter >= 0) {
        FMsg = text.left(alter);
        rest = text.mid(alter + kAlterMarker.size());
    }
    // Without "<ALTERMSG>" the text before "<EXINFO>" is the user message; with it, that text is
    // the alternative message, so "A<EXINFO>C" gives Msg A, Params C and no AlterMsg.
    QString &beforeExInfo = alter >= 0 ? FAlterMsg : FMsg;
    const qsizetype exInfo = rest.indexOf(kExInfoMarker);
    if (exInfo >= 0) {
        beforeExInfo = rest.left(exInfo);
        FParams = rest.mid(exInfo + kExInfoMarker.size());
    } else {
        beforeExInfo = rest;
    }
}

ENError ENError::Create(const QString &AMsg, qint32 aCode)
{
    // ErrorCode is the negated code: Create(text, 5) gives Code 5 and ErrorCode -5.
    ENError error(AMsg, -aCode, aCode);
    error.SplitMarkedText(AMsg);
    return error;
}

ENError ENError::Create(const QString &Msg, const QString &aAlterMsg)
{
    ENError error(Msg, 1, -1);
    error.FMsg = Msg;
    error.FAlterMsg = aAlterMsg;
    return error;
}

ENError ENError::CreateNested(const QString &AMsg, const Exception &E)
{
    ENError error = Create(AMsg, -1);
    // Set after the split in Create, so any alternative part marked in AMsg is replaced by the
    // message of E.
    error.FAlterMsg = E.Message();
    error.FE = E.Clone();
    return error;
}

ENError ENError::CreateFmt(const QString &AMsg, const QVariantList &Args)
{
    const QString text = Format(AMsg, Args);
    ENError error(text, 0, 0);
    error.FMsg = text;
    return error;
}

ENError ENError::CreateResFmt(const QString &Msg, const QVariantList &Args)
{
    const QString text = Format(Msg, Args);
    ENError error(text, 1, 0);
    error.FMsg = text;
    return error;
}

ENError ENError::CreateWithDescription(const QString &AMsg, const QString &AlterMsg, qint32 aCode)
{
    const TXMLElement root = LoadFromXML(QStringLiteral("<ERROR/>"), true);
    SetCDATAValue(root, QStringLiteral("MESSAGE"), AMsg);
    SetCDATAValue(root, QStringLiteral("ALTERMSG"), AlterMsg);
    // The raw message is the serialized ERROR document, so a reader that sees only Message can
    // recover both parts, as ShowException's document branch does.
    ENError error(root.XML(), -aCode, aCode);
    error.FMsg = AMsg;
    error.FAlterMsg = AlterMsg;
    return error;
}

ENError ENError::CreateFromServerResult(const QString &AMsg)
{
    const TXMLElement root = LoadFromXML(AMsg, false);
    if (!root) {
        qint32 code = -1;
        // Characters five to eight must parse as an integer: "ERR 1234 ..." gives 1234. A shorter
        // text or a failed parse gives -1, set again because the parse may have written code.
        if (AMsg.size() < 8 || !TryStrToInt(AMsg.mid(4, 4), code))
            code = -1;
        ENError error = Create(QStringLiteral("Произошла серверная ошибка \r") + AMsg, code);
        // emplace makes the list present but empty, and FIgnorable stays false.
        error.FIgnoreParams.emplace();
        return error;
    }

    QList<TIgnoreParams> ignoreParams;
    const TXMLElement ignoreList = GetFirstElement(root, QStringLiteral("IGNORE_PARAMS"));
    for (TXMLElement item = GetFirstElement(ignoreList, QStringLiteral("IGNORE_PARAMS")); item;
         item = GetNextElement(item))
        ignoreParams.append({ item.Attribute(QStringLiteral("CODE")), item.Attribute(QStringLiteral("PARAM")) });

    qint32 code = StrToIntDef(root.Attribute(QStringLiteral("code")), 0);
    // A missing, unreadable or zero "code" attribute becomes -1, so ErrorCode is 1.
    if (code == 0)
        code = -1;
    ENError error(AMsg, -code, code);
    error.FIgnoreParams = std::move(ignoreParams);
    // Follows only whether the list element exists, even when it has no items.
    error.FIgnorable = !ignoreList.IsNull();
    error.FMsg = GetCDATAValue(root, QStringLiteral("MESSAGE"));
    error.FParams = GetCDATAValue(root, QStringLiteral("PARAMS"));
    error.FAlterMsg = GetCDATAValue(root, QStringLiteral("ALTERMSG"));
    return error;
}

} // namespace Zelkan
