// T_typename.h: type names spelled as the engine's log lines show them ("class TCString",
// "unsigned long", "struct net_send_s", "class CRes *", "char const *",
// "class TCInterpolator<struct D3DXVECTOR3>").
// Foundation library; used by the maps' location lines. The keyword follows the engine's naming:
// a name ending in "_s" (net_send_s, G_order_options_s) and the D3DX types (D3DXVECTOR3) are
// structs, enumerations are enums, every other class type is a class. A type that breaks the
// rule is marked with T_TYPENAME_STRUCT(X) or given a full spelling with T_TYPENAME(X, "...").
// Arguments of class templates with type parameters are spelled by the same rules.
#pragma once

#include <string>
#include <type_traits>

// The name GCC gives T, read from the function signature ("... [with T = X]").
template <class T> const char *T_RawTypeSignature()
{
	return __PRETTY_FUNCTION__;
}
std::string T_TypeNameFromSignature(const char *signature);
// "struct" or "class" for a class type of this (possibly qualified, possibly templated) name.
const char *T_TypeKeywordOfName(const std::string &name);
// The name without its template argument list ("TCArray<float>" -> "TCArray").
std::string T_TemplateBaseName(const std::string &name);

template <class T> struct T_TypeKeyword
{
	static const char *Get()
	{
		return std::is_enum<T>::value ? "enum"
		                              : T_TypeKeywordOfName(T_TypeNameFromSignature(T_RawTypeSignature<T>()));
	}
};

template <class T> struct T_TypeName
{
	static std::string Get()
	{
		return std::string(T_TypeKeyword<T>::Get()) + " " + T_TypeNameFromSignature(T_RawTypeSignature<T>());
	}
};
// A class template over types: its arguments spelled by these rules too.
template <template <class...> class Tpl, class... A> struct T_TypeName<Tpl<A...>>
{
	static std::string Get()
	{
		std::string args;
		for (const std::string &a : {T_TypeName<A>::Get()...})
			args += (args.empty() ? "" : ",") + a;
		return std::string(T_TypeKeyword<Tpl<A...>>::Get()) + " " +
		       T_TemplateBaseName(T_TypeNameFromSignature(T_RawTypeSignature<Tpl<A...>>())) + "<" + args +
		       ">";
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
