// One search page's results: a new search replaces the list, loading more appends the next page.
// Only the newest query's answer is shown: the answer of a search overtaken by a newer one is dropped,
// and a page loaded for an older query is never appended to a newer one's list.
import { reactive } from 'vue';
import { SEARCH_PAGE_SIZE } from './content-format.js';

// `search(params)` is the page's command wrapper; `params` without offset and limit.
export function createSearchSession(search, { pageSize = SEARCH_PAGE_SIZE } = {}) {
  const state = reactive({
    results: [],
    searching: false,
    error: '',
    offset: 0,
    hasMore: true,
    loadingMore: false,
    // The last failure to load the next page; loading more again clears it.
    moreError: '',
  });
  let generation = 0;
  let current = null;

  async function newSearch(params) {
    generation += 1;
    const mine = generation;
    current = params;
    Object.assign(state, { searching: true, error: '', offset: 0, hasMore: true, loadingMore: false, moreError: '' });
    try {
      const answer = await search({ ...params, offset: 0, limit: pageSize });
      if (mine !== generation) return;
      const list = Array.isArray(answer) ? answer : [];
      state.results = list;
      state.hasMore = list.length === pageSize;
    } catch (reason) {
      if (mine !== generation) return;
      state.results = [];
      state.error = typeof reason === 'string' ? reason : String(reason?.message ?? reason);
    } finally {
      if (mine === generation) state.searching = false;
    }
  }

  // `again`: the player asked for the page that failed; scrolling alone does not ask for it again.
  async function loadMore({ again = false } = {}) {
    if (state.searching || state.loadingMore || !state.hasMore || current === null) return;
    if (state.moreError && !again) return;
    const mine = generation;
    const offset = state.offset + pageSize;
    state.loadingMore = true;
    state.moreError = '';
    try {
      const answer = await search({ ...current, offset, limit: pageSize });
      if (mine !== generation) return;
      const list = Array.isArray(answer) ? answer : [];
      const seen = new Set(state.results.map((r) => `${r.source}\u0000${r.id}`));
      for (const item of list) if (!seen.has(`${item.source}\u0000${item.id}`)) state.results.push(item);
      state.offset = offset;
      state.hasMore = list.length === pageSize;
    } catch (reason) {
      if (mine === generation) state.moreError = typeof reason === 'string' ? reason : String(reason?.message ?? reason);
    } finally {
      if (mine === generation) state.loadingMore = false;
    }
  }

  // The last search again, as it was asked.
  const retry = () => (current === null ? undefined : newSearch(current));

  return { state, newSearch, loadMore, retry };
}
