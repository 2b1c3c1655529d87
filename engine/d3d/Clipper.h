// The vertices the 3D interface sends to the device and the polygon clipper that cuts triangles
// at texture-piece borders and quads at the clip rectangle (Sutherland-Hodgman, one boundary per
// pass). Header-only templates over the two vertex types; no device is needed.
//
//   VertexArray<_D3DTLVERTEX> poly;  // filled with a quad
//   ClipPolygonToRect(poly, 0, 0, 100, 100);  // poly now holds the part inside
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace Lark {

// Pre-transformed vertex: position with rhw, diffuse, specular, two texture-coordinate sets.
struct _D3DTLVERTEX {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    std::uint32_t specular;
    float u, v, u2, v2;
};
static_assert(sizeof(_D3DTLVERTEX) == 40);

// Untransformed vertex: position, diffuse, specular, two texture-coordinate sets.
struct _D3DVERTEX {
    float x, y, z;
    std::uint32_t diffuse;
    std::uint32_t specular;
    float u, v, u2, v2;
};
static_assert(sizeof(_D3DVERTEX) == 36);

inline constexpr std::uint32_t kTLVertexFormat = 0x2C4;
inline constexpr std::uint32_t kVertexFormat = 0x2C2;

template <class V>
struct VertexFormatOf;
template <>
struct VertexFormatOf<_D3DTLVERTEX> {
    static constexpr std::uint32_t value = kTLVertexFormat;
};
template <>
struct VertexFormatOf<_D3DVERTEX> {
    static constexpr std::uint32_t value = kVertexFormat;
};

// A growing list of vertices with room for 100 inside the object; beyond that the capacity
// doubles and the contents move to the heap.
template <class V>
class VertexArray {
public:
    static constexpr int kInline = 100;

    VertexArray() = default;
    VertexArray(const VertexArray& other) { *this = other; }
    VertexArray& operator=(const VertexArray& other) {
        if (this != &other) {
            Clear();
            for (int i = 0; i < other.Size(); ++i)
                Push(other[i]);
        }
        return *this;
    }

    int Size() const { return mCount; }
    bool Empty() const { return mCount == 0; }
    void Clear() { mCount = 0; }
    V* Data() { return mHeap ? mHeap.get() : mInline; }
    const V* Data() const { return mHeap ? mHeap.get() : mInline; }
    V& operator[](int i) { return Data()[i]; }
    const V& operator[](int i) const { return Data()[i]; }
    void Push(const V& v) {
        if (mCount == mCapacity) {
            const int capacity = mCapacity * 2;
            std::unique_ptr<V[]> heap(new V[capacity]);
            std::memcpy(heap.get(), Data(), sizeof(V) * std::size_t(mCount));
            mHeap = std::move(heap);
            mCapacity = capacity;
        }
        Data()[mCount++] = v;
    }

private:
    V mInline[kInline];
    std::unique_ptr<V[]> mHeap;
    int mCount = 0;
    int mCapacity = kInline;
};

namespace detail {

inline float Lerp(float a, float b, float t) {
    return a + t * (b - a);
}

}  // namespace detail

// Component k of a vertex: 0 x, 1 y, 2 z, 3 u, 4 v (stage-0 coordinates).
template <class V>
float VertexComponent(const V& v, int k) {
    switch (k) {
        case 0:
            return v.x;
        case 1:
            return v.y;
        case 2:
            return v.z;
        case 3:
            return v.u;
        default:
            return v.v;
    }
}

// The point at t on the way from p to c: every float field interpolated; the specular colour is
// p's; the diffuse colour p's when both are equal, else each channel interpolated and truncated.
template <class V>
V LerpVertex(const V& p, const V& c, float t) {
    V out = p;
    out.x = detail::Lerp(p.x, c.x, t);
    out.y = detail::Lerp(p.y, c.y, t);
    out.z = detail::Lerp(p.z, c.z, t);
    if constexpr (requires { out.rhw; })
        out.rhw = detail::Lerp(p.rhw, c.rhw, t);
    out.u = detail::Lerp(p.u, c.u, t);
    out.v = detail::Lerp(p.v, c.v, t);
    out.u2 = detail::Lerp(p.u2, c.u2, t);
    out.v2 = detail::Lerp(p.v2, c.v2, t);
    if (p.diffuse != c.diffuse) {
        std::uint32_t d = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const float a = float((p.diffuse >> shift) & 0xFF), b = float((c.diffuse >> shift) & 0xFF);
            d |= (std::uint32_t(int(detail::Lerp(a, b, t))) & 0xFF) << shift;
        }
        out.diffuse = d;
    }
    return out;
}

template <class V>
V ClipIntersection(int k, float b, const V& p, const V& c) {
    const float t = (b - VertexComponent(p, k)) / (VertexComponent(c, k) - VertexComponent(p, k));
    return LerpVertex(p, c, t);
}

// One edge of a pass against the bound b on component k; inside means value >= b.
template <class V>
void ClipEdgeMin(int k, float b, const V& p, const V& c, VertexArray<V>& out) {
    const bool pin = VertexComponent(p, k) >= b, cin = VertexComponent(c, k) >= b;
    if (!pin && cin) {
        out.Push(ClipIntersection(k, b, p, c));
        out.Push(c);
    } else if (pin && !cin) {
        out.Push(ClipIntersection(k, b, p, c));
    } else if (pin && cin) {
        out.Push(c);
    }
}

// The same with inside meaning value < b (a vertex on the bound is outside).
template <class V>
void ClipEdgeMax(int k, float b, const V& p, const V& c, VertexArray<V>& out) {
    const bool pin = VertexComponent(p, k) < b, cin = VertexComponent(c, k) < b;
    if (!pin && cin) {
        out.Push(ClipIntersection(k, b, p, c));
        out.Push(c);
    } else if (pin && !cin) {
        out.Push(ClipIntersection(k, b, p, c));
    } else if (pin && cin) {
        out.Push(c);
    }
}

// One pass over the polygon's edges (last, first), (first, second), ...; fewer than two vertices
// give nothing.
template <class V>
void ClipPass(bool min, int k, float b, const VertexArray<V>& in, VertexArray<V>& out) {
    out.Clear();
    const int n = in.Size();
    if (n < 2)
        return;
    for (int i = 0; i < n; ++i) {
        const V& p = in[i == 0 ? n - 1 : i - 1];
        if (min)
            ClipEdgeMin(k, b, p, in[i], out);
        else
            ClipEdgeMax(k, b, p, in[i], out);
    }
}

// Keeps the part of the polygon with 0 <= u < 1 and 0 <= v < 1.
template <class V>
void ClipPolygonToUnitSquare(VertexArray<V>& poly) {
    VertexArray<V> other;
    ClipPass(true, 3, 0.0f, poly, other);
    ClipPass(true, 4, 0.0f, other, poly);
    ClipPass(false, 3, 1.0f, poly, other);
    ClipPass(false, 4, 1.0f, other, poly);
}

// Keeps the part of the polygon inside the rectangle: x >= left, y >= top, x < left + width,
// y < top + height, in that order.
template <class V>
void ClipPolygonToRectangle(VertexArray<V>& poly, float left, float top, float width, float height) {
    VertexArray<V> other;
    ClipPass(true, 0, left, poly, other);
    ClipPass(true, 1, top, other, poly);
    ClipPass(false, 0, left + width, poly, other);
    ClipPass(false, 1, top + height, other, poly);
}

}  // namespace Lark
