/*
 * Turns a juce::var into JSON text by walking it recursively into a memory stream. Objects and
 * arrays call write again for what they hold, strings and property names go through writeString,
 * and a value of no handled kind becomes null. The value must not contain itself, since the
 * recursion would not end.
 */
#include "JsonWriter.h"

namespace zentor
{
namespace
{

void writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << '"';

    for (auto c : text)
    {
        // clang-format off
        switch (c)
        {
            case '"':  out << "\\\""; continue;
            case '\\': out << "\\\\"; continue;
            case '\b': out << "\\b";  continue;
            case '\f': out << "\\f";  continue;
            case '\n': out << "\\n";  continue;
            case '\r': out << "\\r";  continue;
            case '\t': out << "\\t";  continue;
            default:   break;
        }
        // clang-format on

        if (c < 0x20)
            out << "\\u" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
        else
            out << juce::String::charToString (c);
    }

    out << '"';
}

void write (juce::MemoryOutputStream& out, const juce::var& value)
{
    if (auto* object = value.getDynamicObject())
    {
        out << '{';
        auto first = true;

        for (const auto& property : object->getProperties())
        {
            // exchange returns the old value, so the first property gets no comma and later ones
            // do.
            if (! std::exchange (first, false))
                out << ", ";

            writeString (out, property.name.toString());
            out << ": ";
            write (out, property.value);
        }

        out << '}';
    }
    else if (auto* array = value.getArray())
    {
        out << '[';

        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << ", ";

            write (out, array->getReference (i));
        }

        out << ']';
    }
    else if (value.isString())
    {
        writeString (out, value.toString());
    }
    else if (value.isBool())
    {
        out << (static_cast<bool> (value) ? "true" : "false");
    }
    else if (value.isInt() || value.isInt64())
    {
        out << juce::String (static_cast<juce::int64> (value));
    }
    else if (value.isDouble() && std::isfinite (static_cast<double> (value)))
    {
        // Three decimals, so 1.23456 is written as 1.235; infinities and NaN, which JSON cannot
        // express, fall through to null.
        out << juce::String (static_cast<double> (value), 3);
    }
    else
    {
        out << "null";
    }
}

} // namespace

juce::String toJson (const juce::var& value)
{
    juce::MemoryOutputStream out;
    write (out, value);
    return out.toString();
}

} // namespace zentor
