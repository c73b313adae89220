// d3dx9effect_pack.cpp: effect values packed into float4 shader registers as D3DX packs them,
// the numbers of literal compile arguments, and the defaults a shader compiled alone takes from
// its constants' initialisers.
// Platform layer (d3dx).
#include "platform/d3dx/d3dx9effect_object.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Converts effect values between their stored form, four bytes per component with matrices row
// after row, and float4 shader registers. FX_PackedRegisters counts the registers a value needs
// and FX_PackRegisters writes them; both walk struct members and array elements the same way, so a
// change to one needs the same change in the other. FX_ParamDefault sizes its buffer with the
// first before filling it with the second.
float FX_AsFloat(const FxType &t, const uint8_t *p)
{
	if (t.type == D3DXPT_FLOAT) {
		float f;
		memcpy(&f, p, 4);
		return f;
	}
	int32_t n;
	memcpy(&n, p, 4);
	return t.type == D3DXPT_BOOL ? (n ? 1.0f : 0.0f) : float(n);
}

void FX_StoreFloat(const FxType &t, float f, uint8_t *p)
{
	if (t.type == D3DXPT_FLOAT) {
		memcpy(p, &f, 4);
		return;
	}
	// The int cast drops the fraction, so 2.7 stores 2 and -2.7 stores -2, while a bool stores 1
	// for 0.25.
	const int32_t n = t.type == D3DXPT_BOOL ? (f != 0.0f) : int32_t(f);
	memcpy(p, &n, 4);
}

UINT FX_PackedRegisters(const FxType &t, D3DXPARAMETER_CLASS klass)
{
	UINT per = 1;
	// A struct is tested first, so a `klass` passed for it has no effect on the count.
	if (t.klass == D3DXPC_STRUCT) {
		per = 0;
		for (const auto &m : t.members)
			per += FX_PackedRegisters(m.second, m.second.klass);
	} else if (klass == D3DXPC_MATRIX_COLUMNS) {
		// A float4x3 takes 3 registers by columns and 4 by rows; as an array of 2 laid out by
		// columns it takes 6.
		per = t.cols;
	} else if (klass == D3DXPC_MATRIX_ROWS) {
		per = t.rows;
	}
	return per * (t.elements ? t.elements : 1);
}

float *FX_PackRegisters(const FxType &t, D3DXPARAMETER_CLASS klass, const uint8_t *v, float *out)
{
	const UINT count = t.elements ? t.elements : 1;
	for (UINT e = 0; e < count; ++e) {
		if (t.klass == D3DXPC_STRUCT) {
			for (const auto &m : t.members) {
				out = FX_PackRegisters(m.second, m.second.klass, v, out);
				// The call got its own copy of `v`, so the member's full size, arrays included, is
				// stepped over here.
				v += m.second.Bytes();
			}
			continue;
		}
		if (klass == D3DXPC_MATRIX_COLUMNS || klass == D3DXPC_MATRIX_ROWS) {
			const bool byColumn = klass == D3DXPC_MATRIX_COLUMNS;
			const UINT vectors = byColumn ? t.cols : t.rows, lanes = byColumn ? t.rows : t.cols;
			for (UINT i = 0; i < vectors; ++i, out += 4) {
				out[0] = out[1] = out[2] = out[3] = 0;
				for (UINT l = 0; l < lanes && l < 4; ++l) {
					const UINT row = byColumn ? l : i, col = byColumn ? i : l;
					// The source is row-major whichever way the registers run: in a float4x3,
					// column 2, lane 1 reads component 1 * 3 + 2 = 5.
					out[l] = FX_AsFloat(t, v + 4 * (row * t.cols + col));
				}
			}
		} else {
			out[0] = out[1] = out[2] = out[3] = 0;
			for (UINT c = 0; c < t.cols && c < 4; ++c)
				out[c] = FX_AsFloat(t, v + 4 * c);
			out += 4;
		}
		v += t.ElementBytes();
	}
	return out;
}

std::vector<float> FX_LiteralNumbers(const std::string &arg)
{
	std::vector<float> out;
	for (size_t i = 0; i < arg.size();) {
		if (!arg.compare(i, 4, "true")) {
			out.push_back(1.0f);
			i += 4;
		} else if (!arg.compare(i, 5, "false")) {
			out.push_back(0.0f);
			i += 5;
		} else if (isdigit((unsigned char)arg[i]) || arg[i] == '.' ||
		           (arg[i] == '-' && i + 1 < arg.size() &&
		            (isdigit((unsigned char)arg[i + 1]) || arg[i + 1] == '.'))) {
			char *end = nullptr;
			const float f = strtof(arg.c_str() + i, &end);
			if (end == arg.c_str() + i) { // "." or "-." without digits: no number, move on
				++i;
				continue;
			}
			out.push_back(f);
			i = size_t(end - arg.c_str());
			while (i < arg.size() && isalpha((unsigned char)arg[i]))
				++i;
		} else if (isalpha((unsigned char)arg[i]) || arg[i] == '_') {
			// Names are skipped whole, so the 3 of `float3(1, 2, 3)` isn't taken for a number.
			while (i < arg.size() && (isalnum((unsigned char)arg[i]) || arg[i] == '_'))
				++i;
		} else {
			++i;
		}
	}
	return out;
}

bool FX_ParamDefault(const FxModel &model, const char *name, D3DXPARAMETER_CLASS klass, UINT registers,
                     std::vector<float> *regs)
{
	for (const auto &p : model.params) {
		if (p->name != name)
			continue;
		if (p->value.empty() || !p->type.Numeric())
			return false;
		if (klass == D3DXPC_STRUCT)
			klass = p->type.klass;
		// The buffer holds the whole value first, because packing doesn't know the `registers`
		// limit; the resize then cuts or zero-fills it. A float4x4 with 3 registers keeps 12 of
		// its 16 floats.
		regs->assign(size_t(FX_PackedRegisters(p->type, klass)) * 4, 0.0f);
		FX_PackRegisters(p->type, klass, p->value.data(), regs->data());
		regs->resize(size_t(registers) * 4, 0.0f); // the registers the compiler kept
		return true;
	}
	return false;
}
