// Test helper of the page folders: renders a page with a toast host. Motion's
// features are not loaded, so `m` elements render without animating and
// leave at once (happy-dom's animations would reject on cancel).
import { render, screen } from '@testing-library/react';
import type { UserEvent } from '@testing-library/user-event';
import type { ReactElement } from 'react';

import { ToastHost } from '../../components/ToastHost';

export function renderPage(page: ReactElement) {
  return render(
    <>
      {page}
      <ToastHost />
    </>,
  );
}

// Opens the drop-down named `label` and picks the option shown as `option`.
export async function chooseOption(u: UserEvent, label: string, option: string) {
  await u.click(screen.getByRole('combobox', { name: label }));
  await u.click(screen.getByRole('option', { name: option }));
}
