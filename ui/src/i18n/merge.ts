// The text tables are assembled from several modules (one per owner: the
// shell, each page folder, the capsule), each holding part of the nested
// English and Russian tables.

export type TextValue = string | string[] | Array<Record<string, string>> | TextTree;
export interface TextTree {
  [key: string]: TextValue;
}

export interface TextModule {
  en: TextTree;
  ru: TextTree;
}

function isTree(v: TextValue | undefined): v is TextTree {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

// Deep merge; a key that two modules both define is a mistake and throws.
export function mergeTables(parts: TextTree[], path = ''): TextTree {
  const out: TextTree = {};
  for (const part of parts) {
    for (const [key, value] of Object.entries(part)) {
      const here = path ? `${path}.${key}` : key;
      const prev = out[key];
      if (prev === undefined) {
        out[key] = isTree(value) ? mergeTables([value], here) : value;
      } else if (isTree(prev) && isTree(value)) {
        out[key] = mergeTables([prev, value], here);
      } else {
        throw new Error(`text key defined twice: ${here}`);
      }
    }
  }
  return out;
}
