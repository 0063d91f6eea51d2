/*
 * Builds the server's error answers: ErrorDocument renders an ERROR element with the code as an
 * attribute and the texts as CDATA children, and ErrorAnswer puts "error: " in front of that XML
 * for callers that return it as is.
 */
#include "ServerErrors.h"

#include "NXMLUtils.h"
#include "XMLUtils.h"

using namespace Zelkan;

QString ErrorDocument(int code, const QString &message, const QString &alterMsg, const QString &params)
{
    const TXMLElement root = NewElement(QStringLiteral("ERROR"));
    root.SetAttribute(QStringLiteral("code"), QString::number(code));
    SetCDATAValue(root, QStringLiteral("MESSAGE"), message);
    if (!alterMsg.isEmpty())
        SetCDATAValue(root, QStringLiteral("ALTERMSG"), alterMsg);
    if (!params.isEmpty())
        SetCDATAValue(root, QStringLiteral("PARAMS"), params);
    return root.XML();
}

QString ErrorAnswer(int code, const QString &message, const QString &alterMsg, const QString &params)
{
    return QStringLiteral("error: ") + ErrorDocument(code, message, alterMsg, params);
}
