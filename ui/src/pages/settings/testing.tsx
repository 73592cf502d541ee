// Test helper of the page folders: renders a page with a toast host. Motion's
// features are not loaded, so `m` elements render without animating and
// leave at once (happy-dom's animations would reject on cancel).
import { render } from '@testing-library/react';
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
