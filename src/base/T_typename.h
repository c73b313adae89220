// T_typename.h: type names spelled as the engine's log lines show them ("class TCString",
// "unsigned long", "struct net_send_s", "class CRes *", "char const *").
// Foundation library; used by the maps' location lines. Class types read as "class X" unless
// the type is marked with T_TYPENAME_STRUCT(X) or given a full spelling with T_TYPENAME(X, "...").
#pragma once

#include <string>
#include <type_traits>

template <class T> struct T_TypeKeyword
{
	static const char *Get() { return std::is_enum<T>::value ? "enum" : "class"; }
};

// The name GCC gives T, read from the function signature ("... [with T = X]").
template <class T> const char *T_RawTypeSignature()
{
	return __PRETTY_FUNCTION__;
}
std::string T_TypeNameFromSignature(const char *signature);

template <class T> struct T_TypeName
{
	static std::string Get()
	{
		return std::string(T_TypeKeyword<T>::Get()) + " " + T_TypeNameFromSignature(T_RawTypeSignature<T>());
	}
};
template <> struct T_TypeName<void>
{
	static std::string Get() { return "void"; }
};
template <class T> struct T_TypeName<T *>
{
	static std::string Get() { return T_TypeName<T>::Get() + " *"; }
};
template <class T> struct T_TypeName<const T>
{
	static std::string Get() { return T_TypeName<T>::Get() + " const"; }
};

#define T_TYPENAME_STRUCT(type)                                                                              \
	template <> struct T_TypeKeyword<type>                                                                   \
	{                                                                                                        \
		static const char *Get() { return "struct"; }                                                        \
	}
#define T_TYPENAME(type, spelling)                                                                           \
	template <> struct T_TypeName<type>                                                                      \
	{                                                                                                        \
		static std::string Get() { return spelling; }                                                        \
	}

// Built-in types as the engine's logs spell them.
T_TYPENAME(bool, "bool");
T_TYPENAME(char, "char");
T_TYPENAME(signed char, "signed char");
T_TYPENAME(unsigned char, "unsigned char");
T_TYPENAME(short, "short");
T_TYPENAME(unsigned short, "unsigned short");
T_TYPENAME(int, "int");
T_TYPENAME(unsigned int, "unsigned int");
T_TYPENAME(long, "long");
T_TYPENAME(unsigned long, "unsigned long");
T_TYPENAME(long long, "__int64");
T_TYPENAME(unsigned long long, "unsigned __int64");
T_TYPENAME(float, "float");
T_TYPENAME(double, "double");
T_TYPENAME(char16_t, "wchar_t");
