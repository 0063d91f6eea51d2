#pragma once

#include "NError.h"
#include "XMLUtils.h"
#include "ZelkanExport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Zelkan {

/// The result of a task as its callback receives it: the parsed result document with the
/// warnings and hints split off. Lives for one callback call only.
class ZELKAN_EXPORT IExecXMLResult
{
public:
    virtual ~IExecXMLResult() = default;

    virtual TXMLDocument getResultDocument() const = 0;
    /// The XML text of the root element after processing; empty without one.
    virtual QString getResultText() const = 0;
    /// The temporary file received under the identifier for the result element of that
    /// job number (0 for a single task). Raises Exception "Отсутствует пакет данных с
    /// идентификатором "<key>"." for a file that was not received.
    virtual QString getFileName(const QString &ident, qint32 jobNumber = 0) const = 0;
    /// The paths and identifiers, in arrival order, of the files of that job number whose
    /// identifier contains `filter` (letter case ignored).
    virtual void getFiles(
        const QString &filter, qint32 jobNumber, QStringList &fileNames, QStringList &idents) const = 0;
    /// Keeps the file after the result object is gone (otherwise it is deleted).
    virtual void saveFile(const QString &ident, qint32 jobNumber = 0) = 0;
    virtual QString getWarnings() const = 0;
    virtual QString getHints() const = 0;
};

/// The object form of a finished callback: the result and the error, which the callback
/// may take over (reset) to consume it.
using TJobFinishedEventEx = std::function<void(IExecXMLResult &Result, std::unique_ptr<Exception> &Error)>;

/// The warnings and hints of a result document, each message on its own line ended by
/// CR LF; where one WARNINGS (HINTS) element holds several messages they are numbered
/// "1. ", "2. ", ... with one running count per kind. The last WARNINGS and the last
/// HINTS element of each result element are removed from the document.
struct TWarningsAndHints
{
    QString Warnings;
    QString Hints;
};
ZELKAN_EXPORT TWarningsAndHints SplitWarningsAndHints(const TXMLDocument &document);

/// Shows the warnings as a warning and then the hints as information, each with an OK
/// button; an empty text is not shown.
ZELKAN_EXPORT void ShowWarningsAndHints(const TWarningsAndHints &messages);

/// Builds the result object of a result text and hands it with the error to the callback.
/// Without an error the text is parsed (its warnings and hints shown when asked) and the
/// files it announces are received into temporary files below GetRootFolder()/temp; with
/// an error the result stays empty. Failures while loading or receiving reach the caller
/// before the callback runs, and leave no temporary file behind.
ZELKAN_EXPORT void DeliverResult(const QString &ResultText, std::unique_ptr<Exception> &Error,
    bool ShowWarningsAndHints, const TJobFinishedEventEx &Callback);

} // namespace Zelkan
