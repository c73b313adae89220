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
