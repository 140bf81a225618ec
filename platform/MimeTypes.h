#pragma once
// Content types and file extensions, from the system's MIME database. One
// injectable interface, so tests fix the answers instead of depending on the
// shared-mime-info files of the machine they run on.
#include <string>
#include <string_view>

class IMimeTypes {
public:
    virtual ~IMimeTypes() = default;
    // The preferred extension of a content type, with its dot (".jpg");
    // empty when the type is unknown or has none.
    virtual std::string ExtensionOf(std::string_view contentType) = 0;
    // The content type of an extension given with its dot; empty when unknown.
    virtual std::string ContentTypeOf(std::string_view extension) = 0;
};

// The current implementation: QMimeDatabase unless a test installed another.
IMimeTypes& MimeTypes();
// Installs an implementation (not owned); nullptr goes back to the system's.
void SetMimeTypes(IMimeTypes* types);
