// The base of every archived class: its write produces exactly the payload of its object record
// and its read consumes exactly that.
#pragma once

namespace ostra::io {

class IStream;
class OStream;

class Object {
public:
    virtual void write(OStream& out) const = 0;
    virtual void read(IStream& in) = 0;
    virtual ~Object();
};

}  // namespace ostra::io
