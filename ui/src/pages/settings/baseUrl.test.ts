import { describe, expect, it } from 'vitest';

import { baseUrlProblem } from './baseUrl';

describe('base address check', () => {
  // The cases of the program's own check, with its texts.
  it.each([
    ['https://api.example/v1', null],
    ['https://api.example/v1//', null],
    [' \t https://api.example/v1/ \n', null],
    ['\u00A0http://127.0.0.1:11434/v1\u3000', null],
    ['HTTPS://Api.Example', null],
    ['http://[::1]:8080/v1', null],
    ['https://user@api.example/v1', null],
    ['', null],
    ['  ', null],
    ['ftp://api.example/v1', 'Base URL must use http or https scheme'],
    ['localhost:11434/v1', 'Base URL must use http or https scheme'],
    ['file:///etc/passwd', 'Base URL must use http or https scheme'],
    ['api.example/v1', 'Invalid base URL: relative URL without a base'],
    ['/v1', 'Invalid base URL: relative URL without a base'],
    ['1http://x', 'Invalid base URL: relative URL without a base'],
    ['https://api.example/v1?key=1', 'Invalid base URL: a base URL takes no query or fragment'],
    ['https://api.example/v1#models', 'Invalid base URL: a base URL takes no query or fragment'],
    ['https://api.example?', 'Invalid base URL: a base URL takes no query or fragment'],
    ['htp:/bad url', 'Invalid base URL: the address holds a blank or a control character'],
    ['https://api .example/v1', 'Invalid base URL: the address holds a blank or a control character'],
    ['https://api.example/v1\r\nX-Evil: 1', 'Invalid base URL: the address holds a blank or a control character'],
    ['https://api.example/\u2028v1', 'Invalid base URL: the address holds a blank or a control character'],
    ['https://api.example/\uD800', 'Invalid base URL: the address is not valid UTF-8'],
    ['https://', 'Invalid base URL: empty host'],
    ['https:///v1', 'Invalid base URL: empty host'],
    ['https:api.example', 'Invalid base URL: expected "//" after the scheme'],
    ['htp://bad', 'Base URL must use http or https scheme'],
    ['https://api.example:99999/v1', 'Invalid base URL: invalid port number'],
    ['https://api.example:8a/v1', 'Invalid base URL: invalid port number'],
    ['https://api<x>.example/', 'Invalid base URL: invalid domain character'],
    ['http://[::1/v1', 'Invalid base URL: invalid IPv6 address'],
  ])('%j: %s', (text, problem) => {
    expect(baseUrlProblem(text)).toBe(problem);
  });
});
