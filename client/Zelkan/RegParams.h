#pragma once

#include "KsRegistry.h"
#include "ZelkanExport.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

namespace Zelkan {

enum TParamMode {
    mdNormal, ///< a changed value is written to the registry at once
    mdSetDefault, ///< values change in memory only (while defaults are declared)
};

enum TParamType {
    tpInteger,
    tpBool,
    tpString,
    tpInt64,
};

/// A callback run after a parameter's value changed. Listeners are told apart by the
/// object: keep it to remove the listener later.
using TClientParamsListener = std::shared_ptr<const std::function<void()>>;

/// Wraps a function as a listener.
ZELKAN_EXPORT TClientParamsListener MakeParamsListener(std::function<void()> callback);

struct TParamData
{
    QVariant value;
    TParamType vType = tpInteger;
    QList<TClientParamsListener> listeners;
};

struct TCaseInsensitiveLess
{
    bool operator()(const QString &a, const QString &b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
};

/// A named set of typed parameters (integer, boolean, text), each declared with a
/// default by the subclass's `DeclareDefaults`, kept in one registry section below the
/// program's registry root, with change listeners per parameter. Names compare without
/// regard to case. A changed value is written to the registry at once; an equal one is
/// neither written nor announced. After a refused call the set is unchanged.
class ZELKAN_EXPORT TParams
{
public:
    TParams();
    virtual ~TParams();
    TParams(const TParams &) = delete;
    TParams &operator=(const TParams &) = delete;

    QString CurrentSection() const { return FReg.Section(); }
    void SetCurrentSection(const QString &section) { FReg.SetSection(section); }
    TParamMode Mode() const { return FMode; }

    /// Declares the defaults, then reads every parameter from the registry, in name order,
    /// with its default as fallback; no listener is called. Creates the section when it
    /// is missing, writes no value.
    virtual void Load();
    /// Declares the defaults again in memory only; listeners of changed values are called.
    void Reset();

    /// Adds a listener to a parameter; one already there is not added again.
    void addListener(const QString &paramName, const TClientParamsListener &Listener);
    void removeListener(const QString &paramName, const TClientParamsListener &Listener);

    QVariant GetValue(const QString &Name) const;
    /// Declares the parameter (its type from the value: integers up to 32 bits, boolean,
    /// text) or changes its value, converted to the declared type. Refuses a 64-bit
    /// integer ("Параметр int64 пока не обрабатывается"), another kind ("Неверный тип
    /// параметра") and a value that does not convert to the declared type (EConvertError).
    void SetValue(const QString &Name, const QVariant &V);
    /// Position of the parameter in name order; Exception "Параметр <name> не найден".
    int IndexOfParam(const QString &Name) const;

protected:
    virtual void DeclareDefaults() = 0;

private:
    using TValueList = std::map<QString, TParamData, TCaseInsensitiveLess>;
    TValueList::const_iterator find(const QString &Name) const;
    void writeValue(const QString &Name, const TParamData &data);

    TParamMode FMode = mdNormal;
    TValueList FValueList;
    TKsRegistry FReg;
};

} // namespace Zelkan
