#pragma once

#include <QString>

/// The server error document: root `ERROR` with `code`, and `MESSAGE`, `ALTERMSG` and
/// `PARAMS` as CDATA when given.
QString ErrorDocument(
    int code, const QString &message, const QString &alterMsg = QString(), const QString &params = QString());

/// An answer reporting a server error: "error: " and the error document.
QString ErrorAnswer(
    int code, const QString &message, const QString &alterMsg = QString(), const QString &params = QString());

/// Error codes the client reacts to.
enum TServerErrorCode : int {
    ecSessionLost = 8,
    ecPasswordExpired = 99,
};
