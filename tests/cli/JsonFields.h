/*
 * Parses the README's field tables once, at construction, into two maps: fields by kind of
 * document and fields by object type. A check then goes both ways: each top-level field of the
 * document must have a row whose type fits its value, and each row that promises a field for such
 * a document must find it there. Types are followed down through arrays and nested objects.
 * Mismatches are reported as GoogleTest failures of the running test, not returned, so a caller
 * goes on after a failed check.
 */
#pragma once

#include "SourceFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace zentor::testing
{

/** The JSON documents' fields as the README describes them (its table between the json-fields
    markers), and a check of a document against them. */
class JsonFields
{
public:
    JsonFields()
    {
        // Without the opening marker the section is empty and both maps stay empty; without the
        // closing one it runs to the end of the README.
        const auto readme = sourceFile ("README.md").loadFileAsString();
        const auto section = readme.fromFirstOccurrenceOf ("<!-- json-fields -->", false, false).upToFirstOccurrenceOf ("<!-- /json-fields -->", false, false);

        for (const auto& line : juce::StringArray::fromLines (section))
        {
            // A separator row such as "|---|---|" has no blank after its first bar, so it falls
            // out here with the prose; the other two tests drop the header rows.
            if (! line.startsWith ("| ") || line.startsWith ("| Document") || line.startsWith ("| Object"))
                continue;

            juce::StringArray cells;
            // The outer bars are cut off first, so that they add no empty cells: "| every | `ok` |
            // boolean | always | text |" gives exactly five.
            cells.addTokens (line.substring (1, line.lastIndexOf ("|")), "|", "");
            cells.trim();

            // The number of cells alone tells the two tables apart, so a bar inside a cell would
            // misfile or drop its row. The last cell, the description, is not kept.
            if (cells.size() == 5)
                documentFields[cells[0]][unquote (cells[1])] = { cells[2], cells[3] };
            else if (cells.size() == 4)
                objectFields[cells[0]][unquote (cells[1])] = { cells[2], {} };
        }
    }

    bool isEmpty() const { return documentFields.empty() || objectFields.empty(); }

    /** Checks a document: every field it has is described for every document or for its kind
        ("usage error", "help", "version", or the command), with the type described; every field
        the README promises for such a document is there: "always", "on failure" / "on success" by
        its ok, a station's "unit lines" / "summary" by its event, and a condition ("once the image
        was had") when the caller says it holds. */
    void check (const juce::var& document, const juce::StringArray& conditions = {}) const
    {
        ASSERT_TRUE (document.isObject()) << juce::JSON::toString (document);
        const auto command = document["command"].toString();
        // Exit code 2 outranks the command: a failed "upgrade" with that code is held to the
        // "usage error" rows.
        const auto kind = (int) document["exitCode"] == 2 ? juce::String ("usage error") : command;

        for (const auto& property : document.getDynamicObject()->getProperties())
        {
            const auto name = property.name.toString();
            // A row under "every" wins over one of the same name under the kind.
            const auto* field = find ("every", name);

            if (field == nullptr)
                field = find (kind, name);

            if (field == nullptr)
            {
                ADD_FAILURE() << "\"" << name << "\" of a " << kind << " document is not described in the README";
                continue;
            }

            checkType (property.value, field->type, kind + "." + name);
        }

        for (const auto& documentKind : { juce::String ("every"), kind })
        {
            if (const auto found = documentFields.find (documentKind); found != documentFields.end())
            {
                for (const auto& [name, field] : found->second)
                {
                    if (isPromised (field.present, document, conditions))
                    {
                        EXPECT_TRUE (document.hasProperty (juce::Identifier (name))) << kind << " lacks \"" << name << "\" ("
                                                                                     << field.present << ")";
                    }
                }
            }
        }
    }

private:
    /** Whether a field present as the README says ("always", "summary, once the image was had"...)
        must be in this document. */
    static bool isPromised (const juce::String& present, const juce::var& document, const juce::StringArray& conditions)
    {
        const auto when = present.upToFirstOccurrenceOf (", once ", false, false);
        const auto condition = present.fromFirstOccurrenceOf (", once ", false, false);

        // Both halves must hold: "summary, once the image was had" needs "once the image was had"
        // among the caller's conditions, and then still a summary event.
        if (condition.isNotEmpty() && ! conditions.contains ("once " + condition))
            return false;

        if (when.startsWith ("once "))
            return conditions.contains (when);

        const auto event = document["event"].toString();
        const auto ok = (bool) document["ok"];

        // One matching word is enough. A wording not listed here promises nothing, which leaves
        // the field optional.
        for (const auto& part : juce::StringArray::fromTokens (when, ",", ""))
        {
            const auto word = part.trim();

            if (word == "always" || (word == "on failure" && ! ok) || (word == "on success" && ok)
                || (word == "summary" && event == "summary") || (word == "unit lines" && event == "unit"))
                return true;
        }

        return false;
    }

    struct Field
    {
        juce::String type;
        // Empty for the fields of objects: their table has no such column, and a field missing
        // from a nested object is not reported.
        juce::String present;
    };

    static juce::String unquote (const juce::String& cell) { return cell.removeCharacters ("`"); }

    // Null when no row matches. The pointer leads into the map, which only the constructor fills.
    const Field* find (const juce::String& document, const juce::String& name) const
    {
        if (const auto fields = documentFields.find (document); fields != documentFields.end())
            if (const auto field = fields->second.find (name); field != fields->second.end())
                return &field->second;

        return nullptr;
    }

    void checkType (const juce::var& value, const juce::String& type, const juce::String& where) const
    {
        // Taken off before the array prefix, so "array of string or null" means null or an array
        // of strings, not an array that may hold nulls.
        if (type.endsWith (" or null"))
        {
            if (! value.isVoid())
                checkType (value, type.upToLastOccurrenceOf (" or null", false, false), where);
        }
        else if (type.startsWith ("array of "))
        {
            ASSERT_TRUE (value.isArray()) << where;

            for (const auto& item : *value.getArray())
                checkType (item, type.fromFirstOccurrenceOf ("array of ", false, false), where + "[]");
        }
        else if (type == "string")
        {
            EXPECT_TRUE (value.isString()) << where;
        }
        else if (type == "number")
        {
            // JUCE's parser picks the int, int64 or double form by the number's text, so all three
            // count.
            EXPECT_TRUE (value.isInt() || value.isInt64() || value.isDouble()) << where;
        }
        else if (type == "boolean")
        {
            EXPECT_TRUE (value.isBool()) << where;
        }
        else if (const auto object = objectFields.find (type); object != objectFields.end())
        {
            ASSERT_TRUE (value.isObject()) << where << " is not a " << type;

            for (const auto& property : value.getDynamicObject()->getProperties())
            {
                const auto field = object->second.find (property.name.toString());

                if (field == object->second.end())
                    ADD_FAILURE() << where << "." << property.name.toString() << " is not described in the README";
                else
                    checkType (property.value, field->second.type, where + "." + property.name.toString());
            }
        }
        else
        {
            ADD_FAILURE() << "the README names an unknown type \"" << type << "\" for " << where;
        }
    }

    std::map<juce::String, std::map<juce::String, Field>> documentFields, objectFields;
};

} // namespace zentor::testing
