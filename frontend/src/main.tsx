import './styles/index.css';
import { render } from 'preact';

function Placeholder() {
  return (
    <h1 style={{ fontFamily: 'sans-serif', color: '#ffcb05', background: '#2a75bb', padding: '2rem' }}>
      Who is Rera Morlix?
    </h1>
  );
}

const root = document.getElementById('root');
if (root) render(<Placeholder />, root);
