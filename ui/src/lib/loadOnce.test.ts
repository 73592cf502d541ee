import { describe, expect, it, vi } from 'vitest';

import { loadOnce } from './loadOnce';

describe('loadOnce', () => {
  it('shares one load, and loads again only after a failure', async () => {
    const load = vi.fn<() => Promise<string>>().mockRejectedValueOnce(new Error('offline')).mockResolvedValue('table');
    const once = loadOnce(load);
    await expect(once()).rejects.toThrow('offline');
    const [a, b] = [once(), once()];
    expect(a).toBe(b);
    await expect(a).resolves.toBe('table');
    await once();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
