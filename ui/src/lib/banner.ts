// The hotkey-conflict banner's rule: shown while a conflict is known and the
// user has not dismissed it; a dismissal holds until a different conflict
// text arrives.
export interface BannerState {
  lastConflict: string | null; // the last non-null conflict seen
  dismissed: boolean;
}

export const INITIAL_BANNER: BannerState = { lastConflict: null, dismissed: false };

export function observeConflict(state: BannerState, conflict: string | null): BannerState {
  if (conflict === null || conflict === state.lastConflict) return state;
  return { lastConflict: conflict, dismissed: false };
}

export function bannerVisible(state: BannerState, conflict: string | null): boolean {
  return conflict !== null && !state.dismissed;
}
