// d3dx9effect_type.cpp: the effect reader's types: type words, and the bytes and registers a
// value of a type takes. Platform layer (d3dx). Never throws.
#include "platform/d3dx/d3dx9effect_reader.h"

#include <cctype>
#include <cstring>

// Turns a type word of an effect into an FxType and works out how much room a value of it takes.
// The word is tried as an object keyword, then as a declared struct, then as a numeric type with
// an optional size suffix; a struct match copies the stored type, members included. The two size
// methods walk those members recursively, one adding up bytes and the other registers.
bool FX_ParseType(const std::string &word, const std::vector<FxType> &structs, FxType *t)
{
	std::string w = word;
	for (char &c : w)
		c = char(tolower((unsigned char)c));
	struct Obj
	{
		const char *name;
		D3DXPARAMETER_TYPE type;
	};
	static const Obj objs[] = {
	    {"string", D3DXPT_STRING},          {"texture", D3DXPT_TEXTURE},
	    {"texture1d", D3DXPT_TEXTURE1D},    {"texture2d", D3DXPT_TEXTURE2D},
	    {"texture3d", D3DXPT_TEXTURE3D},    {"texturecube", D3DXPT_TEXTURECUBE},
	    {"sampler", D3DXPT_SAMPLER},        {"sampler1d", D3DXPT_SAMPLER1D},
	    {"sampler2d", D3DXPT_SAMPLER2D},    {"sampler3d", D3DXPT_SAMPLER3D},
	    {"samplercube", D3DXPT_SAMPLERCUBE}, {"vertexshader", D3DXPT_VERTEXSHADER},
	    {"pixelshader", D3DXPT_PIXELSHADER}, {"void", D3DXPT_VOID},
	};
	for (const Obj &o : objs)
		if (w == o.name) {
			*t = FxType();
			t->klass = D3DXPC_OBJECT;
			t->type = o.type;
			return true;
		}
	// Struct names are compared with the word as written, not the lowercased copy, so case matters
	// here. A struct named like an object keyword is never reached.
	for (const auto &s : structs)
		if (s.structName == word) {
			*t = s;
			return true;
		}
	if (w == "matrix") {
		*t = FxType();
		t->klass = D3DXPC_MATRIX_COLUMNS;
		t->type = D3DXPT_FLOAT;
		t->rows = t->cols = 4;
		return true;
	}
	if (w == "vector") {
		*t = FxType();
		t->klass = D3DXPC_VECTOR;
		t->type = D3DXPT_FLOAT;
		t->cols = 4;
		return true;
	}
	static const char *const bases[] = {"float", "half", "double", "int", "uint", "bool", "dword", "min16float"};
	for (const char *b : bases) {
		const size_t n = strlen(b);
		if (w.compare(0, n, b) != 0)
			continue;
		const std::string rest = w.substr(n);
		*t = FxType();
		// half and double become FLOAT, uint and dword INT; the second letter tells dword from
		// double.
		t->type = (*b == 'b') ? D3DXPT_BOOL : (*b == 'i' || *b == 'u' || (*b == 'd' && b[1] == 'w')) ? D3DXPT_INT
		                                                                                           : D3DXPT_FLOAT;
		if (rest.empty()) {
			t->klass = D3DXPC_SCALAR;
			return true;
		}
		if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
			t->klass = D3DXPC_VECTOR;
			t->cols = UINT(rest[0] - '0');
			return true;
		}
		// float3x4 gives rows 3 and cols 4. With any other suffix the search goes on, and *t stays
		// overwritten even if the result is false.
		if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' &&
		    rest[2] <= '4') {
			t->klass = D3DXPC_MATRIX_COLUMNS;
			t->rows = UINT(rest[0] - '0');
			t->cols = UINT(rest[2] - '0');
			return true;
		}
	}
	return false;
}

UINT FxType::ElementBytes() const
{
	if (klass == D3DXPC_STRUCT) {
		UINT n = 0;
		for (const auto &m : members)
			n += m.second.Bytes();
		return n;
	}
	if (klass == D3DXPC_OBJECT)
		return (type == D3DXPT_STRING || (type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE))
		           ? UINT(sizeof(void *))
		           : 0;
	// Each numeric component counts four bytes, double and bool included: float3x4 takes 4 * 3 * 4
	// = 48.
	return 4 * rows * cols;
}

UINT FxType::Registers() const
{
	UINT per;
	if (klass == D3DXPC_STRUCT) {
		per = 0;
		for (const auto &m : members)
			per += m.second.Registers();
	} else if (klass == D3DXPC_MATRIX_ROWS) {
		per = rows;
	} else if (klass == D3DXPC_MATRIX_COLUMNS) {
		per = cols;
	} else {
		per = klass == D3DXPC_OBJECT ? 0 : 1;
	}
	// elements is 0 for a type that is not an array. A column-major float4x3 array of 10 takes 3 *
	// 10 = 30.
	return per * (elements ? elements : 1);
}
