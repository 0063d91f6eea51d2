/*
 * Keeps typed parameters in a case-insensitive map and mirrors them into a registry section.
 * SetValue both declares a parameter, where the first value fixes its type, and changes it later,
 * where the new value is converted to that type so an equal value is skipped. A change first calls
 * the parameter's listeners and then writes to the registry, unless the set is in default mode.
 * Reset reruns the subclass's DeclareDefaults in default mode, and Load follows it by reading each
 * declared parameter back from the registry, with its default as fallback.
 */
#include "RegParams.h"

#include "Format.h"
#include "Utils.h"

#include <limits>

namespace Zelkan {

namespace {

// Maps the variant's stored type to a parameter type; long counts as 64-bit where it is wider than
// four bytes. Doubles and every other kind give nothing.
std::optional<TParamType> declaredType(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return tpInteger;
    case QMetaType::Long:
    case QMetaType::ULong:
        return sizeof(long) > 4 ? tpInt64 : tpInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return tpInt64;
    case QMetaType::Bool:
        return tpBool;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return tpString;
    default:
        return std::nullopt;
    }
}

[[noreturn]] void raiseCannotConvert(const QVariant &v, const QString &name)
{
    throw EConvertError(QStringLiteral("Cannot convert '%1' to the type of parameter %2").arg(v.toString(), name));
}

// The value as the parameter's type; numbers and texts that read as the same value
// convert to the same result, so comparing converted values compares by value.
QVariant converted(const QVariant &v, TParamType type, const QString &name)
{
    const std::optional<TParamType> kind = declaredType(v);
    // Doubles and floats have no declared type but may still convert to an existing parameter; any
    // other undeclared kind is refused.
    if (!kind && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float)
        raiseCannotConvert(v, name);
    switch (type) {
    case tpInteger: {
        // Text must parse with TryStrToInt; anything it rejects raises EConvertError instead of
        // becoming zero.
        if (kind == tpString) {
            qint32 number = 0;
            if (!TryStrToInt(v.toString(), number))
                raiseCannotConvert(v, name);
            return number;
        }
        bool ok = false;
        const qlonglong number = v.toLongLong(&ok);
        // The accepted range runs from the qint32 minimum to the quint32 maximum, and the cast
        // wraps the upper half: 4294967295 is stored as -1.
        if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<quint32>::max())
            raiseCannotConvert(v, name);
        return static_cast<qint32>(number);
    }
    case tpBool: {
        // Text accepts true or false in any case, otherwise an integer where non-zero means true:
        // "TRUE" gives true, "0" gives false, "yes" raises.
        if (kind == tpString) {
            const QString text = v.toString();
            if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
                return true;
            if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
                return false;
            qint32 number = 0;
            if (!TryStrToInt(text, number))
                raiseCannotConvert(v, name);
            return number != 0;
        }
        // Non-text values use QVariant's own conversion, so any non-zero number is true.
        return v.toBool();
    }
    case tpString:
    case tpInt64:
        break;
    }
    // Text and int64 parameters keep the value's text form.
    return v.toString();
}

} // namespace

TClientParamsListener MakeParamsListener(std::function<void()> callback)
{
    return std::make_shared<const std::function<void()>>(std::move(callback));
}

TParams::TParams()
{
    FReg.SetRootSection(RegRootKeyPath);
    FReg.SetSection(QStringLiteral("Params"));
}

TParams::~TParams() = default;

TParams::TValueList::const_iterator TParams::find(const QString &Name) const
{
    const auto found = FValueList.find(Name);
    if (found == FValueList.end())
        throw Exception(Format(QStringLiteral("Параметр %s не найден"), { Name }));
    return found;
}

int TParams::IndexOfParam(const QString &Name) const
{
    // The distance from the start of the case-insensitive map is the parameter's index in name
    // order.
    return static_cast<int>(std::distance(FValueList.begin(), find(Name)));
}

QVariant TParams::GetValue(const QString &Name) const
{
    return find(Name)->second.value;
}

void TParams::addListener(const QString &paramName, const TClientParamsListener &Listener)
{
    // Called only for its Exception on an unknown name, before operator[] could insert an empty
    // entry.
    find(paramName);
    QList<TClientParamsListener> &listeners = FValueList[paramName].listeners;
    // Listeners compare by shared pointer, so two listeners wrapping the same function are still
    // distinct.
    if (!listeners.contains(Listener))
        listeners.append(Listener);
}

void TParams::removeListener(const QString &paramName, const TClientParamsListener &Listener)
{
    find(paramName);
    // Removes the first match only; a listener that is not present is ignored.
    FValueList[paramName].listeners.removeOne(Listener);
}

void TParams::SetValue(const QString &Name, const QVariant &V)
{
    const auto found = FValueList.find(Name);
    if (found == FValueList.end()) {
        // A new name takes its type from the value itself, so a double is refused here even though
        // it can convert for a parameter already declared.
        const std::optional<TParamType> type = declaredType(V);
        if (type == tpInt64)
            throw Exception(QStringLiteral("Параметр int64 пока не обрабатывается"));
        if (!type)
            throw Exception(QStringLiteral("Неверный тип параметра"));
        TParamData data;
        data.vType = *type;
        data.value = converted(V, *type, Name);
        const auto inserted = FValueList.emplace(Name, std::move(data)).first;
        // Declaring calls no listener, since none can be attached yet; the write is skipped in
        // default mode.
        writeValue(Name, inserted->second);
        return;
    }

    TParamData &data = found->second;
    const QVariant value = converted(V, data.vType, Name);
    // Compared after conversion, so setting "5" on an integer parameter holding 5 neither notifies
    // nor writes.
    if (value == data.value)
        return;
    // Stored before the listeners run, so they read the new value through GetValue; the registry
    // write comes after them.
    data.value = value;
    // A copy, so a listener may remove itself.
    const QList<TClientParamsListener> listeners = data.listeners;
    for (const TClientParamsListener &listener : listeners)
        (*listener)();
    writeValue(Name, data);
}

void TParams::writeValue(const QString &Name, const TParamData &data)
{
    // In default mode only memory changes, which keeps Reset and Load from overwriting stored
    // values with defaults.
    if (FMode != mdNormal)
        return;
    switch (data.vType) {
    case tpInteger:
        FReg.WriteInteger(Name, data.value.toInt());
        break;
    case tpBool:
        FReg.WriteBool(Name, data.value.toBool());
        break;
    case tpString:
    case tpInt64:
        FReg.WriteString(Name, data.value.toString());
        break;
    }
}

void TParams::Reset()
{
    // The previous mode is restored whether DeclareDefaults returns or throws.
    const TParamMode mode = FMode;
    FMode = mdSetDefault;
    try {
        DeclareDefaults();
    } catch (...) {
        FMode = mode;
        throw;
    }
    FMode = mode;
}

void TParams::Load()
{
    // Reset declares every parameter first, so only declared names are read. Values are assigned
    // directly rather than through SetValue, so nothing is written back and no listener runs.
    Reset();
    for (auto &[name, data] : FValueList) {
        switch (data.vType) {
        case tpInteger:
            data.value = FReg.ReadInteger(name, data.value.toInt());
            break;
        case tpBool:
            data.value = FReg.ReadBool(name, data.value.toBool());
            break;
        case tpString:
        case tpInt64:
            data.value = FReg.ReadString(name, data.value.toString());
            break;
        }
    }
    FReg.Close();
}

} // namespace Zelkan
