// T_typename.cpp: reading a type's name out of GCC's function signature.
#include "base/T_typename.h"

#include <cstring>

std::string T_TypeNameFromSignature(const char *signature)
{
	const char *at = std::strstr(signature, "[with T = ");
	if (!at)
		return "?";
	at += std::strlen("[with T = ");
	// The name ends at the signature's closing bracket (or at "; " when more follows).
	int depth = 0;
	const char *end = at;
	for (; *end; end++) {
		if (*end == '<' || *end == '[')
			depth++;
		else if (*end == '>')
			depth--;
		else if (*end == ']') {
			if (!depth)
				break;
			depth--;
		} else if (*end == ';' && !depth)
			break;
	}
	return std::string(at, end);
}

std::string T_TemplateBaseName(const std::string &name)
{
	const size_t lt = name.find('<');
	return lt == std::string::npos ? name : name.substr(0, lt);
}

const char *T_TypeKeywordOfName(const std::string &name)
{
	std::string base = T_TemplateBaseName(name);
	const size_t colon = base.rfind("::");
	if (colon != std::string::npos)
		base = base.substr(colon + 2);
	const size_t n = base.size();
	if ((n > 2 && base.compare(n - 2, 2, "_s") == 0) || base.compare(0, 4, "D3DX") == 0)
		return "struct";
	return "class";
}
