// platform/gfx/types.cpp
#include "platform/gfx/types.h"

#include "platform/little_endian.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::gfx {

bool IsCompressed(Format format) {
    switch (format) {
    case Format::Dxt1: case Format::Dxt2: case Format::Dxt3: case Format::Dxt4: case Format::Dxt5:
        return true;
    default:
        return false;
    }
}

bool IsColorTextureFormat(Format format) {
    switch (format) {
    case Format::A8R8G8B8: case Format::X8R8G8B8: case Format::R5G6B5: case Format::X1R5G5B5:
    case Format::A1R5G5B5: case Format::A4R4G4B4:
        return true;
    default:
        return IsCompressed(format);
    }
}

bool IsDepthFormat(Format format) {
    switch (format) {
    case Format::D32: case Format::D15S1: case Format::D24S8: case Format::D24X8: case Format::D24X4S4:
    case Format::D16:
        return true;
    default:
        return false;
    }
}

uint32_t RowPitch(Format format, uint32_t width) {
    switch (format) {
    case Format::A8R8G8B8: case Format::X8R8G8B8:
        return width * 4;
    case Format::R5G6B5: case Format::X1R5G5B5: case Format::A1R5G5B5: case Format::A4R4G4B4:
        return width * 2;
    case Format::Dxt1:
        return std::max(1u, (width + 3) / 4) * 8;
    case Format::Dxt2: case Format::Dxt3: case Format::Dxt4: case Format::Dxt5:
        return std::max(1u, (width + 3) / 4) * 16;
    default:
        return 0;
    }
}

uint32_t RowCount(Format format, uint32_t height) {
    return IsCompressed(format) ? std::max(1u, (height + 3) / 4) : height;
}

FvfLayout DecodeFvf(uint32_t fvf) {
    FvfLayout l;
    int offset = 0;
    const uint32_t position = fvf & Fvf::PositionMask;
    if (position == Fvf::Xyz) {
        l.position = 0;
        offset = 12;
    } else if (position == Fvf::XyzRhw) {
        l.position = 0;
        l.transformed = true;
        offset = 16;
    } else if (position >= 0x006 && position <= 0x00e) {
        l.position = 0;
        l.blendWeights = int((position - 0x006) / 2 + 1);
        offset = 12 + 4 * l.blendWeights;
    } else {
        return l;  // no position: nothing can be drawn
    }
    if (fvf & Fvf::Normal) {
        if (l.transformed) return l;
        l.normal = offset;
        offset += 12;
    }
    if (fvf & Fvf::PSize) { l.pointSize = offset; offset += 4; }
    if (fvf & Fvf::Diffuse) { l.diffuse = offset; offset += 4; }
    if (fvf & Fvf::Specular) { l.specular = offset; offset += 4; }
    l.texCount = int((fvf & Fvf::TexCountMask) >> Fvf::TexCountShift);
    if (l.texCount > 8) return l;
    for (int i = 0; i < l.texCount; ++i) {
        const uint32_t code = (fvf >> (16 + 2 * i)) & 3;
        const int components = code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
        l.texOffset[size_t(i)] = offset;
        l.texComponents[size_t(i)] = components;
        offset += 4 * components;
    }
    l.stride = uint32_t(offset);
    l.valid = true;
    return l;
}

uint32_t DeclTypeSize(DeclType type) {
    switch (type) {
    case DeclType::Float1: return 4;
    case DeclType::Float2: return 8;
    case DeclType::Float3: return 12;
    case DeclType::Float4: return 16;
    case DeclType::Color: return 4;
    case DeclType::UByte4: return 4;
    case DeclType::Short2: return 4;
    case DeclType::Short4: return 8;
    }
    return 0;
}

Matrix Matrix::Translation(float x, float y, float z) {
    Matrix r;
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix Matrix::Scaling(float x, float y, float z) {
    Matrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

Matrix Matrix::PerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
    const float yScale = 1.0f / std::tan(fovY / 2);
    Matrix r;
    r.m[0][0] = yScale / aspect;
    r.m[1][1] = yScale;
    r.m[2][2] = zf / (zf - zn);
    r.m[2][3] = 1;
    r.m[3][2] = -zn * zf / (zf - zn);
    r.m[3][3] = 0;
    return r;
}

Matrix Matrix::OrthoLH(float w, float h, float zn, float zf) {
    Matrix r;
    r.m[0][0] = 2 / w;
    r.m[1][1] = 2 / h;
    r.m[2][2] = 1 / (zf - zn);
    r.m[3][2] = zn / (zn - zf);
    return r;
}

Matrix Matrix::LookAtLH(const float eye[3], const float at[3], const float up[3]) {
    auto normalize = [](float v[3]) {
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (len > 0) for (int i = 0; i < 3; ++i) v[i] /= len;
    };
    auto cross = [](const float a[3], const float b[3], float out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto dot = [](const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    normalize(z);
    float x[3];
    cross(up, z, x);
    normalize(x);
    float y[3];
    cross(z, x, y);
    Matrix r;
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = x[i];
        r.m[i][1] = y[i];
        r.m[i][2] = z[i];
    }
    r.m[3][0] = -dot(x, eye);
    r.m[3][1] = -dot(y, eye);
    r.m[3][2] = -dot(z, eye);
    return r;
}

Matrix Matrix::operator*(const Matrix& b) const {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Matrix Transpose(const Matrix& a) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

Matrix Inverse(const Matrix& a) {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double w[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            w[i][j] = a.m[i][j];
            w[i][j + 4] = i == j ? 1 : 0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
        if (std::fabs(w[pivot][c]) < 1e-12) return Matrix::Identity();
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(w[c][j], w[pivot][j]);
        const double d = w[c][c];
        for (int j = 0; j < 8; ++j) w[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = w[r][c];
            for (int j = 0; j < 8; ++j) w[r][j] -= f * w[c][j];
        }
    }
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = float(w[i][j + 4]);
    return r;
}

namespace {

// The float fields of a light after its type, in stored order.
std::array<float*, 25> LightFloats(Light& l) {
    return {&l.diffuse.r,  &l.diffuse.g,  &l.diffuse.b,  &l.diffuse.a,  &l.specular.r, &l.specular.g, &l.specular.b,
            &l.specular.a, &l.ambient.r,  &l.ambient.g,  &l.ambient.b,  &l.ambient.a,  &l.position.x, &l.position.y,
            &l.position.z, &l.direction.x, &l.direction.y, &l.direction.z, &l.range, &l.falloff, &l.attenuation0,
            &l.attenuation1, &l.attenuation2, &l.theta, &l.phi};
}

}  // namespace

Light LoadLight(std::span<const uint8_t, kLightRecordSize> bytes) {
    Light l;
    l.type = LightType(platform::LoadU32(bytes.data()));
    const auto fields = LightFloats(l);
    for (size_t i = 0; i < fields.size(); ++i) *fields[i] = platform::LoadF32(bytes.data() + 4 + 4 * i);
    return l;
}

void StoreLight(const Light& light, std::span<uint8_t, kLightRecordSize> bytes) {
    Light l = light;
    platform::StoreU32(bytes.data(), uint32_t(l.type));
    const auto fields = LightFloats(l);
    for (size_t i = 0; i < fields.size(); ++i) platform::StoreF32(bytes.data() + 4 + 4 * i, *fields[i]);
}

GammaRamp GammaRamp::Identity() {
    GammaRamp g;
    for (int i = 0; i < 256; ++i) g.red[size_t(i)] = g.green[size_t(i)] = g.blue[size_t(i)] = uint16_t(i * 257);
    return g;
}

uint32_t Image::At(uint32_t x, uint32_t y) const {
    if (x >= width || y >= height) return 0;
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

namespace {
uint32_t ToByte(float c) {
    if (!(c < 1.0f)) return 255;  // also NaN
    if (c <= 0.0f) return 0;
    return uint32_t(c * 255.0f + 0.5f);
}
}  // namespace

uint32_t PackColor(const ColorValue& c) {
    return ToByte(c.a) << 24 | ToByte(c.r) << 16 | ToByte(c.g) << 8 | ToByte(c.b);
}

ColorValue UnpackColor(uint32_t argb) {
    return {float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
            float(argb >> 24) / 255.0f};
}

}  // namespace orv::gfx
