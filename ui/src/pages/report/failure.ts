// Which text a refused send shows. The program's rejection is a plain string
// that the page never shows; only a build made without a feedback address
// is told apart, since trying again cannot help there.
export type FailureTextKey = 'report.noAddress' | 'report.failed';

const NO_ADDRESS = 'no feedback address';

export function failureTextKey(rejection: unknown): FailureTextKey {
  const text = typeof rejection === 'string' ? rejection : rejection instanceof Error ? rejection.message : '';
  return text.includes(NO_ADDRESS) ? 'report.noAddress' : 'report.failed';
}
