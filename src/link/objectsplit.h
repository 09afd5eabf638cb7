#pragma once

#include <QList>
#include <QStringView>

// The device writes its JSON objects one after another with nothing between
// them, and a read of the port can hold the end of one and the start of the
// next. splitObjects() cuts such a text into its top-level objects by
// following the braces (outside strings, escapes honoured); it does not
// check that an object is valid JSON, the parser does that.
struct ObjectSplit
{
    // The complete top-level objects, from "{" to its matching "}", in order.
    QList<QStringView> objects;
    // What follows the last complete object, white space and zero bytes in
    // front of it skipped: the start of an object still to come, other text,
    // or nothing. The whole text when it does not start with "{".
    QStringView rest;
};

ObjectSplit splitObjects(QStringView text);
