// Runs inside the page: labelled controls whose text is clipped or runs out
// of the control or the window; and controls that cannot be seen whole. A
// control partly or wholly out of sight (of the window or of an area that
// clips) must be in an area that scrolls it into sight and shows that it
// scrolls: a scroll bar of the page's own that stays visible. (The
// program's web view draws unstyled scroll bars as overlay bars that show
// only while the area moves, so a control cut at the edge looks like the
// end of the page; chromium here draws classic ones, hence the look at the
// page's own.)
export interface LayoutProblem {
  control: string;
  problem: string;
}

export function findLayoutProblems(): LayoutProblem[] {
  const problems: LayoutProblem[] = [];
  const controls = document.querySelectorAll<HTMLElement>(
    'button, a[href], label, [role="switch"], [role="radio"], [role="tab"], [role="combobox"], [role="option"], summary, select, h1, h2, h3',
  );
  const viewportWidth = document.documentElement.clientWidth;
  const describe = (el: HTMLElement) =>
    `${el.tagName.toLowerCase()} "${(el.innerText || el.getAttribute('aria-label') || '').trim().slice(0, 60)}"`;
  for (const control of controls) {
    const text = (control.innerText || '').trim();
    if (!text) continue;
    const rect = control.getBoundingClientRect();
    if (rect.width === 0 && rect.height === 0) continue;
    if (rect.right > viewportWidth + 1 || rect.left < -1) {
      problems.push({ control: describe(control), problem: `outside the window (${rect.left}..${rect.right})` });
      continue;
    }
    for (const el of [control, ...control.querySelectorAll<HTMLElement>('*')]) {
      if (!(el.innerText || '').trim()) continue;
      const style = getComputedStyle(el);
      const clipsX = style.overflowX !== 'visible' || style.textOverflow === 'ellipsis';
      const clipsY = style.overflowY !== 'visible';
      if (clipsX && el.scrollWidth > el.clientWidth + 1) {
        problems.push({ control: describe(control), problem: `text clipped: ${el.scrollWidth} > ${el.clientWidth}` });
        break;
      }
      if (clipsY && el.scrollHeight > el.clientHeight + 1) {
        problems.push({ control: describe(control), problem: `text cut: ${el.scrollHeight} > ${el.clientHeight}` });
        break;
      }
      if (el === control && el.scrollWidth > el.clientWidth + 1 && style.display !== 'inline') {
        problems.push({ control: describe(control), problem: `text overflows: ${el.scrollWidth} > ${el.clientWidth}` });
        break;
      }
    }
  }
  // Any text cut with an ellipsis, labelled or not.
  for (const el of document.querySelectorAll<HTMLElement>('body *')) {
    if (getComputedStyle(el).textOverflow !== 'ellipsis' || !(el.innerText || '').trim()) continue;
    if (el.scrollWidth > el.clientWidth + 1) {
      problems.push({ control: describe(el), problem: `text cut with an ellipsis: ${el.scrollWidth} > ${el.clientWidth}` });
    }
  }
  const interactive = document.querySelectorAll<HTMLElement>(
    'button, a[href], input:not([type="hidden"]), textarea, select, [role="combobox"], [role="switch"], [role="radio"], [role="tab"], summary',
  );
  const viewport = { left: 0, top: 0, right: document.documentElement.clientWidth, bottom: document.documentElement.clientHeight };
  for (const control of interactive) {
    const rect = control.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0 || getComputedStyle(control).visibility === 'hidden') continue;
    const name = `${describe(control)}${control.getAttribute('aria-label') ? ` (${control.getAttribute('aria-label')})` : ''}`;
    // The areas that clip it, innermost first, then the window.
    let within = true;
    for (let at = control.parentElement; at && within; at = at.parentElement) {
      const style = getComputedStyle(at);
      const clipsY = style.overflowY !== 'visible';
      const clipsX = style.overflowX !== 'visible';
      if (!clipsX && !clipsY) continue;
      const box = at.getBoundingClientRect();
      const cutY = clipsY && (rect.top < box.top - 1 || rect.bottom > box.bottom + 1);
      const cutX = clipsX && (rect.left < box.left - 1 || rect.right > box.right + 1);
      if (!cutY && !cutX) continue;
      within = false;
      const scrollsY = (style.overflowY === 'auto' || style.overflowY === 'scroll') && at.scrollHeight > at.clientHeight;
      const scrollsX = (style.overflowX === 'auto' || style.overflowX === 'scroll') && at.scrollWidth > at.clientWidth;
      const where = `${at.tagName.toLowerCase()}${at.getAttribute('aria-label') ? ` "${at.getAttribute('aria-label')}"` : ''}`;
      if ((cutY && !scrollsY) || (cutX && !scrollsX)) {
        problems.push({ control: name, problem: `cut by ${where}, which does not scroll` });
      } else if (
        cutY &&
        (at.offsetWidth - at.clientWidth - parseFloat(style.borderLeftWidth) - parseFloat(style.borderRightWidth) < 1 ||
          !(parseFloat(getComputedStyle(at, '::-webkit-scrollbar').width) > 0) ||
          /^(transparent|rgba\(.*,\s*0\))$/.test(getComputedStyle(at, '::-webkit-scrollbar-thumb').backgroundColor))
      ) {
        problems.push({ control: name, problem: `cut by ${where}, which scrolls with no scroll bar in sight` });
      } else if (cutY && rect.height > at.clientHeight) {
        problems.push({ control: name, problem: `taller than ${where} that scrolls it` });
      }
    }
    if (within && (rect.top < viewport.top - 1 || rect.bottom > viewport.bottom + 1 || rect.left < viewport.left - 1 || rect.right > viewport.right + 1)) {
      problems.push({ control: name, problem: `out of the window (${Math.round(rect.top)}..${Math.round(rect.bottom)})` });
    }
  }
  return problems;
}

// Runs inside the page: text that the user could select. The page allows no
// text selection; only the fields one types into (inputs, text areas,
// editable content) keep theirs.
export function findSelectableText(): string[] {
  const problems: string[] = [];
  for (const el of document.querySelectorAll<HTMLElement>('body, body *')) {
    if (el.isContentEditable || el.closest('input, textarea')) continue;
    const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent?.trim());
    if (!ownText) continue;
    const select = getComputedStyle(el).userSelect;
    if (select !== 'none') {
      problems.push(`${el.tagName.toLowerCase()} "${(el.textContent ?? '').trim().slice(0, 40)}": user-select ${select}`);
    }
  }
  return problems;
}

// Runs inside the page: words of the text under `selector` that are broken
// over two lines. Only the texts in `anywhere` (a file path, say) may break
// anywhere: a word that is part of one (punctuation at its ends aside) is
// left out; elsewhere a line may only end between words.
export function findBrokenWords({ selector, anywhere }: { selector: string; anywhere: string[] }): string[] {
  const problems: string[] = [];
  for (const root of document.querySelectorAll(selector)) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const word of (node.textContent ?? '').matchAll(/\S+/g)) {
        const bare = word[0].replace(/^[.,;:!?]+|[.,;:!?]+$/g, '');
        if (bare && anywhere.some((text) => text.includes(bare))) continue;
        const range = document.createRange();
        range.setStart(node, word.index);
        range.setEnd(node, word.index + word[0].length);
        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        if (lines.size > 1) problems.push(`"${word[0]}" is broken over ${lines.size} lines`);
      }
    }
  }
  return problems;
}

export interface PlaceholderCheck {
  // The fields measured, by their accessible label (else their placeholder).
  measured: string[];
  problems: string[];
}

// Runs inside the page: one-line fields under `selector` whose placeholder,
// shown while they are empty, is wider than the field's room for text; and
// which fields were measured, so that a check finding none can tell.
export function findClippedPlaceholders(selector: string): PlaceholderCheck {
  const problems: string[] = [];
  const measured: string[] = [];
  const canvas = document.createElement('canvas').getContext('2d');
  if (!canvas) return { measured, problems: ['no canvas to measure text with'] };
  for (const field of document.querySelectorAll<HTMLInputElement>(`${selector} input[placeholder]`)) {
    if (field.value || field.getBoundingClientRect().width === 0) continue;
    measured.push(field.getAttribute('aria-label') || field.placeholder);
    const style = getComputedStyle(field);
    canvas.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const text = field.placeholder;
    const width = canvas.measureText(text).width + (parseFloat(style.letterSpacing) || 0) * text.length;
    const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    if (width > room + 1) {
      problems.push(`placeholder "${text}" cut: ${Math.ceil(width)} > ${Math.floor(room)}`);
    }
  }
  return { measured, problems };
}

// Runs inside the page: controls that do not follow the page's theme (the
// "dark" class on the root element). Every field and drop-down is drawn in
// the theme's colour scheme, so the browser's own parts of it (a slider, a
// field's frame, a scroll bar) match. A native drop-down is a problem in
// itself: the web view draws its open list with the desktop's theme, which
// the page cannot change; the page draws its own lists. The text of fields,
// drop-downs and the options of an open list stands out from what is behind
// it by 4.5:1 at least.
export function findThemeProblems(): string[] {
  const problems: string[] = [];
  const scheme = document.documentElement.classList.contains('dark') ? 'dark' : 'light';
  const canvas = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  if (!canvas) return ['no canvas to read colours with'];
  // [r, g, b, a] of any CSS colour, a from 0 to 1.
  const rgba = (colour: string): number[] => {
    canvas.clearRect(0, 0, 1, 1);
    canvas.fillStyle = '#000';
    canvas.fillStyle = colour;
    canvas.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = canvas.getImageData(0, 0, 1, 1).data;
    return a === 0 ? [0, 0, 0, 0] : [(r * 255) / a, (g * 255) / a, (b * 255) / a, a / 255];
  };
  const over = (top: number[], below: number[]) => top.slice(0, 3).map((v, i) => v * top[3] + below[i] * (1 - top[3]));
  // What is drawn behind `el`: its own background over its ancestors', down
  // to the theme's page colour.
  const background = (el: Element): number[] => {
    const layers: number[][] = [];
    for (let at: Element | null = el; at; at = at.parentElement) {
      const colour = rgba(getComputedStyle(at).backgroundColor);
      if (colour[3] > 0) layers.push(colour);
      if (colour[3] >= 1) break;
    }
    let result = scheme === 'dark' ? [26, 26, 26] : [245, 245, 245];
    for (const layer of layers.reverse()) result = over(layer, result);
    return result;
  };
  const luminance = (c: number[]) => {
    const [r, g, b] = c.map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a: number[], b: number[]) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const describe = (el: Element) =>
    `${el.tagName.toLowerCase()}${el.getAttribute('role') ? `[role=${el.getAttribute('role')}]` : ''} "${(
      el.getAttribute('aria-label') ||
      (el as HTMLElement).innerText ||
      ''
    )
      .trim()
      .slice(0, 40)}"`;
  for (const el of document.querySelectorAll('select')) {
    problems.push(`${describe(el)}: a native drop-down, its open list is drawn in the desktop's theme`);
  }
  const controls = document.querySelectorAll<HTMLElement>(
    'input, textarea, select, [role="combobox"], [role="listbox"], [role="option"]',
  );
  for (const el of controls) {
    const rect = el.getBoundingClientRect();
    if (rect.width === 0 && rect.height === 0) continue;
    const style = getComputedStyle(el);
    if (style.colorScheme !== scheme) {
      problems.push(`${describe(el)}: colour scheme "${style.colorScheme}" in the ${scheme} theme`);
    }
    const isRange = el instanceof HTMLInputElement && el.type === 'range';
    if (isRange || el.getAttribute('role') === 'listbox') continue;
    const text = rgba(style.color);
    const behind = background(el);
    const ratio = contrast(over(text, behind), behind);
    if (ratio < 4.5) {
      problems.push(`${describe(el)}: text ${style.color} on ${behind.map(Math.round)} has a contrast of ${ratio.toFixed(2)}`);
    }
  }
  return problems;
}

export interface TextContrast {
  // The lowest contrast of the text against any part of what is behind it.
  ratio: number;
  text: string;
  // What is behind the text at that lowest contrast, as r, g, b.
  behind: number[];
}

// Runs inside the page: the contrast of `el`'s text colour against what is
// drawn behind it: its own background over its ancestors', down to the first
// opaque background or the theme's page colour, every colour with its alpha
// composited over what is below it. A gradient may lie under any letter, so
// each of its colour stops counts and the lowest ratio is returned. (Its own
// colour helpers: the function is handed to the page as source text.)
export function measureTextContrast(el: Element): TextContrast | { problem: string } {
  const canvas = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  if (!canvas) return { problem: 'no canvas to read colours with' };
  // [r, g, b, a] of any CSS colour, a from 0 to 1.
  const rgba = (colour: string): number[] => {
    canvas.clearRect(0, 0, 1, 1);
    canvas.fillStyle = '#000';
    canvas.fillStyle = colour;
    canvas.fillRect(0, 0, 1, 1);
    // getImageData gives the colour without the alpha multiplied in.
    const [r, g, b, a] = canvas.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a / 255];
  };
  const over = (top: number[], below: number[]) => top.slice(0, 3).map((v, i) => v * top[3] + below[i] * (1 - top[3]));
  const luminance = (c: number[]) => {
    const [r, g, b] = c.map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a: number[], b: number[]) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  // The element and its ancestors up to the first with an opaque background
  // colour, outermost first.
  const chain: Element[] = [];
  for (let at: Element | null = el; at; at = at.parentElement) {
    chain.unshift(at);
    if (rgba(getComputedStyle(at).backgroundColor)[3] >= 1) break;
  }
  const dark = document.documentElement.classList.contains('dark');
  let below: number[][] = [dark ? [26, 26, 26] : [245, 245, 245]];
  for (const at of chain) {
    const style = getComputedStyle(at);
    const colour = rgba(style.backgroundColor);
    below = below.map((b) => over(colour, b));
    const image = style.backgroundImage;
    if (image === 'none') continue;
    if (!/^(repeating-)?(linear|radial|conic)-gradient\(/.test(image) || image.includes('url(')) {
      return { problem: `a background image that cannot be measured: ${image.slice(0, 80)}` };
    }
    const stops = image.match(/(?:rgba?|hsla?|oklab|oklch|lab|lch|color)\([^()]*\)|#[0-9a-f]{3,8}\b|transparent/gi) ?? [];
    if (stops.length === 0) return { problem: `a gradient without colours: ${image.slice(0, 80)}` };
    below = below.flatMap((b) => stops.map((stop) => over(rgba(stop), b)));
  }
  const style = getComputedStyle(el);
  const text = rgba(style.color);
  let worst: TextContrast | null = null;
  for (const behind of below) {
    const ratio = contrast(over(text, behind), behind);
    if (!worst || ratio < worst.ratio) worst = { ratio, text: style.color, behind: behind.map(Math.round) };
  }
  return worst ?? { problem: 'nothing behind the text' };
}
