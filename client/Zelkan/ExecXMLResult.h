#pragma once

#include "NError.h"
#include "XMLUtils.h"
#include "ZelkanExport.h"

#include <QString>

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
/// Without an error the text is parsed (its warnings and hints shown when asked); with an
/// error the result stays empty. Failures while loading reach the caller before the
/// callback runs.
ZELKAN_EXPORT void DeliverResult(const QString &ResultText, std::unique_ptr<Exception> &Error,
    bool ShowWarningsAndHints, const TJobFinishedEventEx &Callback);

} // namespace Zelkan
