#pragma once
// The root of every object that keeps state in a settings archive.

namespace mfc {

class CArchive;

class CObject {
public:
    virtual ~CObject() = default;
    // Stores or loads by the archive's direction. A loader reads into scratch copies and
    // keeps them only when ar.IsOk() at the end, so a damaged archive changes nothing.
    virtual void Serialize(CArchive& ar);
};

}  // namespace mfc
