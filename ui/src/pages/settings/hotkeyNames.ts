// Key names of recorded hotkeys, in the words the program's hotkey parser
// reads. Keys are named by their physical position (KeyboardEvent.code),
// not by the character typed, so a combination records the same under any
// keyboard layout (Ctrl+Shift+A, never Ctrl+Shift+Ф).

export type Modifier = 'Ctrl' | 'Alt' | 'Shift' | 'Meta';

// The order in which modifiers are written.
export const MODIFIER_ORDER: readonly Modifier[] = ['Ctrl', 'Alt', 'Shift', 'Meta'];

const MODIFIER_BY_KEY: Readonly<Record<string, Modifier>> = {
  Control: 'Ctrl',
  Alt: 'Alt',
  Shift: 'Shift',
  Meta: 'Meta',
};

const MODIFIER_BY_CODE: Readonly<Record<string, Modifier>> = {
  ControlLeft: 'Ctrl',
  ControlRight: 'Ctrl',
  AltLeft: 'Alt',
  AltRight: 'Alt',
  ShiftLeft: 'Shift',
  ShiftRight: 'Shift',
  MetaLeft: 'Meta',
  MetaRight: 'Meta',
  OSLeft: 'Meta',
  OSRight: 'Meta',
};

// The modifier a key is, or null for any other key.
export function modifierOfKey(key: string, code: string): Modifier | null {
  return MODIFIER_BY_CODE[code] ?? MODIFIER_BY_KEY[key] ?? null;
}

const NAMED_CODES: Readonly<Record<string, string>> = {
  Space: 'Space',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  Tab: 'Tab',
  Enter: 'Enter',
  Backspace: 'Backspace',
  Escape: 'Escape',
  Delete: 'Delete',
  Insert: 'Insert',
  Home: 'Home',
  End: 'End',
  PageUp: 'PageUp',
  PageDown: 'PageDown',
  Backquote: '`',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
};

const NAMED_KEYS: Readonly<Record<string, string>> = {
  ' ': 'Space',
  Spacebar: 'Space',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  Esc: 'Escape',
};

// The name of a non-modifier key: by its code where the code is one the
// program knows (letters, digits, F1-F12, the named keys and the
// punctuation keys of the main block). Any other code is kept as it is
// ("Numpad1", "F13"), so a key the program cannot register is refused by it
// with its own message rather than recorded as another key that types the
// same character. Without a code, the web view's key name, upper-cased when
// it is one character.
export function keyName(key: string, code: string): string {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  if (/^F([1-9]|1[0-2])$/.test(code)) return code;
  const named = NAMED_CODES[code];
  if (named) return named;
  if (code && code !== 'Unidentified') return code;
  const byKey = NAMED_KEYS[key];
  if (byKey) return byKey;
  return [...key].length === 1 ? key.toUpperCase() : key;
}

// Keys that may form a hotkey without any modifier: they type nothing.
const ALONE_ALLOWED = new Set([
  'Insert',
  'Home',
  'End',
  'PageUp',
  'PageDown',
  'Up',
  'Down',
  'Left',
  'Right',
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`),
]);

export function allowedWithoutModifier(name: string): boolean {
  return ALONE_ALLOWED.has(name);
}

export function joinCombination(modifiers: Iterable<Modifier>, key?: string): string {
  const held = new Set(modifiers);
  const parts: string[] = MODIFIER_ORDER.filter((m) => held.has(m));
  if (key !== undefined) parts.push(key);
  return parts.join('+');
}
