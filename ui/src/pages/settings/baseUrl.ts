// The chat service's base address, checked by the same rules as the
// program's connection tests and model list (check_base_url in
// src/commands/net_commands.cpp), with the same texts: an address they would
// refuse is refused before it is saved. Keep the two in step.

// White space as the program trims it: the characters with the Unicode
// White_Space property.
const WHITE_SPACE = '\\u0009-\\u000D\\u0020\\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000';
const TRIM = new RegExp(`^[${WHITE_SPACE}]+|[${WHITE_SPACE}]+$`, 'g');
const BLANK_OR_CONTROL = new RegExp(`[\\u0000-\\u001F\\u007F${WHITE_SPACE}]`);
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*$/;
const FORBIDDEN_HOST_CHAR = /[\u0000-\u0020\u007F#%/:<>?@[\\\]^|]/;
const IPV6_INSIDE = /^[0-9A-Fa-f:.]+$/;

export const WRONG_SCHEME = 'Base URL must use http or https scheme';

function checkPort(port: string): string | null {
  if (port === '') return null;
  if (port.length > 5 || !/^[0-9]+$/.test(port) || Number(port) > 65535) return 'invalid port number';
  return null;
}

// [userinfo@]host[:port]
function checkAuthority(authority: string): string | null {
  const at = authority.lastIndexOf('@');
  if (at >= 0) authority = authority.slice(at + 1);
  let host = authority;
  let port = '';
  if (authority.startsWith('[')) {
    const close = authority.indexOf(']');
    if (close < 0) return 'invalid IPv6 address';
    if (!IPV6_INSIDE.test(authority.slice(1, close))) return 'invalid IPv6 address';
    host = authority.slice(0, close + 1);
    const rest = authority.slice(close + 1);
    if (rest !== '') {
      if (!rest.startsWith(':')) return 'invalid IPv6 address';
      port = rest.slice(1);
    }
  } else {
    const colon = authority.indexOf(':');
    if (colon >= 0) {
      host = authority.slice(0, colon);
      port = authority.slice(colon + 1);
    }
    if (FORBIDDEN_HOST_CHAR.test(host)) return 'invalid domain character';
  }
  if (host === '') return 'empty host';
  return checkPort(port);
}

// Why the program would refuse `text` as the base address, or null when it
// takes it. A blank address is taken: the program then uses its default.
export function baseUrlProblem(text: string): string | null {
  const trimmed = text.replace(TRIM, '');
  if (trimmed === '') return null;
  const invalid = (why: string) => `Invalid base URL: ${why}`;
  if (LONE_SURROGATE.test(trimmed)) return invalid('the address is not valid UTF-8');
  if (BLANK_OR_CONTROL.test(trimmed)) return invalid('the address holds a blank or a control character');
  const colon = trimmed.indexOf(':');
  if (colon <= 0 || !SCHEME.test(trimmed.slice(0, colon))) return invalid('relative URL without a base');
  const scheme = trimmed.slice(0, colon).toLowerCase();
  if (scheme !== 'http' && scheme !== 'https') return WRONG_SCHEME;
  let rest = trimmed.slice(colon + 1);
  if (!rest.startsWith('//')) return invalid('expected "//" after the scheme');
  rest = rest.slice(2);
  const end = rest.search(/[/?#]/);
  const authority = checkAuthority(end < 0 ? rest : rest.slice(0, end));
  if (authority) return invalid(authority);
  if (/[?#]/.test(trimmed)) return invalid('a base URL takes no query or fragment');
  return null;
}
