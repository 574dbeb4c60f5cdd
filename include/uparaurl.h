/* SPDX-License-Identifier: MIT */
/*
 * uParaUrl: parameters in URL query form ("key=value" pairs joined by '&' or another
 * separator), a URL taken apart into a small record and put together again, URL and host-name
 * validation, and RESTful path templates.
 *
 * Parameter lists are uList handles whose elements are UParaUrlPair records; they have no lock
 * of their own, so a list is used by one thread at a time. Everything else is stateless and may
 * be called from any thread. Strings handed to the caller come from uMalloc. Nothing is logged.
 */
#ifndef PLATFORM_UTILS_UPARAURL_H
#define PLATFORM_UTILS_UPARAURL_H

#include <regex.h>
#include <stdint.h>

#include "uexport.h"
#include "ulist.h"

PU_BEGIN_DECLS

/* One parameter; both strings are owned. In lists built by the adders the value is never null. */
typedef struct UParaUrlPair {
    char *key;
    char *value;
} UParaUrlPair;

/* A URL taken apart by uParaUrlParse; the strings are owned, null when absent. */
typedef struct UParaUrlInfo {
    char *scheme; /* before "://" */
    char *host;   /* without brackets */
    char *path;   /* without the leading '/' */
    char *user;
    char *password;
    char *transport; /* ";tcp" or ";udp" cut from an RTSP URL, in the letter case found */
    int32_t port;    /* 0 when absent */
} UParaUrlInfo;

/* ---- Parameter lists ----------------------------------------------------------------------- */

/* A new empty parameter list, or null when memory runs out. */
PU_API uList *uParaUrlInit(void);

/* Releases the list itself; its pairs must have been removed first (uParaUrlDelete). */
PU_API void uParaUrlUnInit(uList *list);

/* Removes and frees every pair; the list stays usable. */
PU_API void uParaUrlDelete(uList *list);

/* Joins the pairs as "key=value" with '&' into a new text of at most 1023 characters and empties
 * the list: every pair is consumed and freed. Pairs that no longer fit whole are dropped. Null
 * for a null list or when memory runs out (the list is then untouched). Release with uFree. */
PU_API char *uParaUrlStringPtrCreate(uList *list);

/* uParaUrlStringPtrCreate with the separator character sep. */
PU_API char *uParaUrlStringPtrCreateUnencoded(uList *list, char sep);

/* The adders set key to the value given, replacing the value of a pair with the same (stored)
 * key or appending a new pair. The encoding variants encode key and value for a query (spaces
 * become '+'; '&' and '=' are kept as they are), keys cut at about 60 and values at about 508
 * encoded characters. Each returns 0, or -1 for a null list, a null or empty key, a null string
 * value or when memory runs out. */
PU_API int32_t uParaUrlAddInt(uList *list, const char *key, int32_t value);
PU_API int32_t uParaUrlAddLong(uList *list, const char *key, long long value);
/* The value is cut at 1023 characters before encoding. */
PU_API int32_t uParaUrlAddString(uList *list, const char *key, const char *value);
/* "TRUE" only for exactly 1; any other value stores "FALSE". */
PU_API int32_t uParaUrlAddBool(uList *list, const char *key, int32_t value);
PU_API int32_t uParaUrlAddIntUnencoded(uList *list, const char *key, int32_t value);
PU_API int32_t uParaUrlAddLongUnencoded(uList *list, const char *key, long long value);
PU_API int32_t uParaUrlAddStringUnencoded(uList *list, const char *key, const char *value);
/* "TRUE" for any non-zero value (unlike uParaUrlAddBool). */
PU_API int32_t uParaUrlAddBoolUnencoded(uList *list, const char *key, int32_t value);

/* ---- Reading one value from a query text --------------------------------------------------- */

/* The readers look key up in query: it counts at the start of the text or right after a '?' or
 * the separator, and must be followed by '='; the value runs to the next separator and is
 * form-decoded ('+' is a space). The key is encoded before the search. The plain readers use
 * '&'; the Unencoded variants take the separator, and encode and decode exactly alike. When the
 * key is absent or query is null, the default is returned. */

/* atoi of the value. */
PU_API int32_t uParaUrlGetInt(const char *query, const char *key, int32_t def);
PU_API int32_t uParaUrlGetIntUnencoded(const char *query, const char *key, int32_t def, char sep);
/* atol of the value. */
PU_API long long uParaUrlGetLong(const char *query, const char *key, long long def);
PU_API long long uParaUrlGetLongUnencoded(const char *query, const char *key, long long def,
                                          char sep);
/* A new decoded copy of the value; when absent a copy of def (null for a null or empty def).
 * Release with uFree. */
PU_API char *uParaUrlGetString(const char *query, const char *key, const char *def);
PU_API char *uParaUrlGetStringUnencoded(const char *query, const char *key, const char *def,
                                        char sep);
/* 1 for a value beginning with "true", 0 for one beginning with "false" (any letter case), else
 * def. */
PU_API int32_t uParaUrlGetBool(const char *query, const char *key, int32_t def);
PU_API int32_t uParaUrlGetBoolUnencoded(const char *query, const char *key, int32_t def, char sep);

/* ---- Query lists --------------------------------------------------------------------------- */

/* Splits query at '&' into a new list of decoded pairs; a piece without '=' has a null value, an
 * empty key or value is null, empty pieces give no pair. Null for a null or empty text or when
 * the list cannot be made. Release with uParaUrlQueryListDestroy. */
PU_API uList *uParaUrlQuery(const char *query);

/* Copies the value of the first pair whose key equals key ignoring case (and that has a value)
 * into dst of size bytes, cut to size-1. Returns 0, or -1 when there is none or an argument is
 * null or size is 0. */
PU_API int32_t uParaQueryValueGet(uList *list, const char *key, char *dst, uint32_t size);

/* Frees every pair of list, then the list; null is ignored. */
PU_API void uParaUrlQueryListDestroy(uList *list);

/* Frees one pair with its strings; null is ignored. */
PU_API void urlParaQueryFree(UParaUrlPair *pair);

/* ---- URL records --------------------------------------------------------------------------- */

/* Takes url apart into a new record in *out; an RTSP URL's ";tcp" or ";udp" suffix becomes the
 * transport. Returns 1, or 0 for a null or empty url, a URL uParaUrlCheck refuses, or when
 * memory runs out. Release with uParaUrlFree. */
PU_API int32_t uParaUrlParse(const char *url, UParaUrlInfo **out);

/* Writes rec as "scheme://user:password@host:port/path" into dst of size bytes (a password
 * without a user, a port of 0 and the transport are left out; a host holding ':' is bracketed).
 * Returns 0, or -1 when rec, its host or dst is null or the text does not fit (dst untouched). */
PU_API int32_t uParaUrlCompose(const UParaUrlInfo *rec, char *dst, int32_t size);

/* Frees the strings of rec and rec itself; null is ignored. */
PU_API void uParaUrlFree(UParaUrlInfo *rec);

/* Replaces the path of the URL in url (a buffer of size bytes) with newPath (null or "" for
 * none). A result that does not fit leaves url as it was. Returns 0, or -1 when url is null or
 * does not parse. */
PU_API int32_t uParaUrlReplaceUrlPath(char *url, uint32_t size, const char *newPath);

/* Writes url without its user and password into dst of size bytes (nothing when it does not
 * fit). Returns 0, or -1 when url does not parse. */
PU_API int32_t uParaUrlRemoveUserAndPasswd(const char *url, char *dst, uint32_t size);

/* Copies the host of url into host (hostSize bytes) and its port (0 when none) into *port when
 * port is given. Nothing is done when url or host is null, url is empty or does not parse. */
PU_API void uStrParseHostAndPort(const char *url, char *host, uint32_t hostSize, uint32_t *port);

/* 1 when text parses as a bare address or host name: no scheme, user, password, port or path. */
PU_API int32_t uStrIsValidIPOrDomain(const char *text);

/* ---- Validation and RESTful templates ------------------------------------------------------ */

/* 1 when url is an acceptable URL: an IPv4 address, a bracketed IPv6 address or a host name,
 * with optional scheme, user[:password]@, port (1 to 65535) and path; host names whose last
 * label is all digits are refused. 0 otherwise, also for null. */
PU_API int32_t uParaUrlCheck(const char *url);

/* 1 when name is a host name (labels of letters, digits and inner '-', optional port) whose last
 * label is not all digits; 0 otherwise, also for null. */
PU_API int32_t uParaUrlDomainCheck(const char *name);

/* Compiles into *preg an expression that matches request paths for template, where a segment
 * "@name" or ":name" stands for any segment of [-a-zA-Z0-9_.~] characters; extra leading
 * slashes and a query string are allowed. Literal segments are taken as expressions themselves.
 * Returns 0 (release *preg with regfree), or -1 for a null or empty template, a null preg, a
 * template whose repetitions would make compiling explode (a '{', a '+', '*' or '?' at its start
 * or right after another, more than eight '+' or '('), or a failed compilation. */
PU_API int32_t uParaUrlGetComparableRegex(const char *templ, regex_t *preg);

/* Pairs the variable segments of templ with the segments of url at the same positions (literal
 * segments are not compared). A repeated name keeps one pair, its values joined with ','. *out
 * receives a new list of UParaUrlPair (release with uParaUrlQueryListDestroy), or null when the
 * template has no variables or no pair was made. Returns 0, or -1 for a null argument or a
 * template or url without any segment. */
PU_API int32_t uParaUrlGetVariablesFromRestfulUrl(const char *url, const char *templ, uList **out);

PU_END_DECLS

#endif /* PLATFORM_UTILS_UPARAURL_H */
