// Reads a failure note as the player does: its sentence, then what "Details" opens (null when the
// note has nothing behind it).
export async function readNote(wrapper, testId) {
  const note = wrapper.get(`[data-test="${testId}"]`);
  const text = note.get('[data-test="failure-text"]').text();
  const toggle = note.find('[data-test="failure-details-toggle"]');
  if (!toggle.exists()) return { text, details: null, retry: note.find('[data-test="failure-retry"]').exists() };
  await toggle.trigger('click');
  return {
    text,
    details: note.get('[data-test="failure-details"]').text(),
    retry: note.find('[data-test="failure-retry"]').exists(),
  };
}
